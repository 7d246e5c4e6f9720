// The school commands through the dispatcher against a migrated database.
#pragma once

#include <gtest/gtest.h>

#include "core/json_reader.hpp"
#include "state.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"

namespace velmaris::api::testing {

// Each test gets a freshly migrated database and a headless app. The constructor hands the
// database to the app as AppState before any command is invoked.
class SchoolFixture : public ::testing::Test {
protected:
    // Without this the commands fail with "state not managed", as the last school command test
    // shows.
    SchoolFixture() { app_.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()})); }

    static core::Json json(const std::string& text) { return *core::parse_json(text); }
    // A failed reply is recorded as a non-fatal failure with the reply dumped, and the value is
    // still returned so the test can go on.
    core::Json ok(const std::string& name, const std::string& args = "{}") {
        const auto reply = app_.invoke(name, json(args));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.value.dump();
        return reply.value;
    }
    // Answers the error as plain text when the reply is a string, otherwise as dumped JSON, so
    // tests can search either kind.
    std::string error(const std::string& name, const std::string& args = "{}") {
        const auto reply = app_.invoke(name, json(args));
        EXPECT_FALSE(reply.ok) << name << " answered " << reply.value.dump();
        return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    }
    // Reads the first column of the first row as an integer, for single-value COUNT queries.
    std::int64_t count(const std::string& sql) {
        return db_.pool().fetch_one(sql)->get<std::int64_t>(std::size_t{0}).value();
    }

    velmaris::testing::MigratedDatabase db_;
    velmaris::testing::HeadlessApp app_;
};

}  // namespace velmaris::api::testing

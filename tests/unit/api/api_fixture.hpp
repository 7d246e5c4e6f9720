// Command tests of the meeting library and settings: the whole application
// without a display (support/headless_app.hpp) on a migrated database file,
// with AppState placed as the database set-up places it, and helpers to set
// rows up and read them back directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "database/sql/pool.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::api::testing {

class ApiTest : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    ApiTest();

    const database::sql::Pool& pool() const override { return db_.pool(); }

    // The answer of a command that must succeed / must fail (its error text).
    core::Json ok(const std::string& name, core::Json args = core::Json::object());
    std::string error(const std::string& name, core::Json args = core::Json::object());

    // A meeting written directly; created and updated at `created_at`.
    void add_meeting(std::string_view id, std::string_view title = "Weekly sync",
                     std::string_view created_at = "2026-03-01T09:30:00+00:00",
                     std::optional<std::string> tags = std::string("[]"), std::string_view status = "completed") const;
    // A transcript row written directly.
    void add_segment(std::string_view meeting_id, std::string_view text, std::optional<double> start = std::nullopt,
                     std::optional<double> end = std::nullopt, std::optional<std::int64_t> sequence = std::nullopt,
                     std::optional<std::string> speaker = std::nullopt) const;

    velmaris::testing::MigratedDatabase db_;
    velmaris::testing::HeadlessApp h;
};

}  // namespace velmaris::api::testing

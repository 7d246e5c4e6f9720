// A headless application with AppState on a migrated database file, for the
// sync commands.
#pragma once

#include <memory>
#include <string>

#include "state.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"

namespace velmaris::api::testing {

class SyncFixture {
public:
    SyncFixture() { host.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db.manager()})); }

    velmaris::testing::HeadlessApp::Reply import(const std::string& command, const char* data) {
        return host.invoke(command, core::Json{{"data", core::Json::parse(data)}});
    }
    // One text column of one row, or "<none>" / "<null>".
    std::string text(const std::string& sql) {
        auto row = db.pool().fetch_optional(sql);
        if (!row || !*row) return "<none>";
        auto value = (*row)->get<std::optional<std::string>>(0);
        if (!value) return "<error>";
        return value->value_or("<null>");
    }
    std::int64_t count(const std::string& table) {
        auto row = db.pool().fetch_one("SELECT COUNT(*) AS n FROM " + table);
        return row ? row->get<std::int64_t>("n").value_or(-1) : -1;
    }

    velmaris::testing::MigratedDatabase db;
    velmaris::testing::HeadlessApp host;
};

}  // namespace velmaris::api::testing

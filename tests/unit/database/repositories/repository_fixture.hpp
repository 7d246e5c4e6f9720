// Repository tests run against a real database file in a temporary folder,
// opened and migrated as the program does (support/migrated_database.hpp),
// with helpers to set up and inspect rows directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/sql/pool.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::database::testing {

class RepositoryTest : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    const sql::Pool& pool() const override { return database_.pool(); }
    const velmaris::testing::MigratedDatabase& database() const { return database_; }

    // A meeting row written directly, with fixed time stamps.
    void add_meeting(std::string_view id, std::string_view title = "Weekly sync",
                     std::optional<std::string> tags = std::string("[]")) const;

private:
    velmaris::testing::MigratedDatabase database_;
};

}  // namespace velmaris::database::testing

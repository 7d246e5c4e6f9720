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

namespace velmaris::database::testing {

class RepositoryTest : public ::testing::Test {
protected:
    const sql::Pool& pool() const { return database_.pool(); }
    const velmaris::testing::MigratedDatabase& database() const { return database_; }

    // Runs a statement that must succeed; answers the rows changed.
    template <class... P>
    std::uint64_t run(std::string_view statement, const P&... params) const {
        auto changed = pool().execute(statement, params...);
        EXPECT_TRUE(changed.has_value()) << statement << ": " << (changed ? "" : changed.error().text());
        return changed.value_or(0);
    }

    // The first column of the first row as text; nothing for NULL or no row.
    template <class... P>
    std::optional<std::string> text(std::string_view query, const P&... params) const {
        auto row = pool().fetch_optional(query, params...);
        EXPECT_TRUE(row.has_value()) << query << ": " << (row ? "" : row.error().text());
        if (!row || !*row) return std::nullopt;
        auto value = (*row)->template get<std::optional<std::string>>(std::size_t{0});
        EXPECT_TRUE(value.has_value()) << query;
        return value ? *value : std::nullopt;
    }

    template <class... P>
    std::int64_t integer(std::string_view query, const P&... params) const {
        auto row = pool().fetch_one(query, params...);
        EXPECT_TRUE(row.has_value()) << query << ": " << (row ? "" : row.error().text());
        if (!row) return -1;
        auto value = row->template get<std::int64_t>(std::size_t{0});
        return value.value_or(-1);
    }

    // A meeting row written directly, with fixed time stamps.
    void add_meeting(std::string_view id, std::string_view title = "Weekly sync",
                     std::optional<std::string> tags = std::string("[]")) const;

private:
    velmaris::testing::MigratedDatabase database_;
};

}  // namespace velmaris::database::testing

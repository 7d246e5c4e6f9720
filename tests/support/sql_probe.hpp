// Direct looks into a test database, for fixtures that own one: run a
// statement that must succeed, read the first column of the first row as
// text or as an integer. A fixture derives from SqlProbe and names its pool.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/sql/pool.hpp"

namespace velmaris::testing {

class SqlProbe {
public:
    virtual ~SqlProbe() = default;
    virtual const database::sql::Pool& pool() const = 0;

    // Answers the rows changed.
    template <class... P>
    std::uint64_t run(std::string_view statement, const P&... params) const {
        auto changed = pool().execute(statement, params...);
        EXPECT_TRUE(changed.has_value()) << statement << ": " << (changed ? "" : changed.error().text());
        return changed.value_or(0);
    }

    // Nothing for NULL or no row.
    template <class... P>
    std::optional<std::string> text(std::string_view query, const P&... params) const {
        auto row = pool().fetch_optional(query, params...);
        EXPECT_TRUE(row.has_value()) << query << ": " << (row ? "" : row.error().text());
        if (!row || !*row) return std::nullopt;
        auto value = (*row)->template get<std::optional<std::string>>(std::size_t{0});
        EXPECT_TRUE(value.has_value()) << query;
        return value ? *value : std::nullopt;
    }

    // -1 when there is no row.
    template <class... P>
    std::int64_t integer(std::string_view query, const P&... params) const {
        auto row = pool().fetch_one(query, params...);
        EXPECT_TRUE(row.has_value()) << query << ": " << (row ? "" : row.error().text());
        if (!row) return -1;
        return row->template get<std::int64_t>(std::size_t{0}).value_or(-1);
    }
};

}  // namespace velmaris::testing

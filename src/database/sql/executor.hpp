// The query methods shared by everything that runs statements: a connection,
// a pooled connection, a transaction and the pool itself (which takes a
// connection for the one call). Parameters are bound in order to the `?`
// marks of the statement; see value.hpp for the bindable types.
//
//   execute(sql, params...)         rows changed
//   fetch_all(sql, params...)       every row
//   fetch_optional(sql, params...)  the first row, or nothing
//   fetch_one(sql, params...)       the first row, or the RowNotFound error
//   execute_batch(sql)              every statement of a text, no parameters
//
// execute and the fetch methods take exactly one statement; a text with more
// is refused with a Protocol error.
//
// A Derived class provides run_execute, run_fetch (with a row limit) and
// run_batch as const members: the classes are handles on a connection, and
// running a statement through a const handle is allowed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "database/sql/error.hpp"
#include "database/sql/row.hpp"
#include "database/sql/value.hpp"

namespace velmaris::database::sql {

inline constexpr std::size_t kAllRows = std::numeric_limits<std::size_t>::max();

template <class Derived>
class QueryMethods {
public:
    template <class... P>
    Result<std::uint64_t> execute(std::string_view sql, const P&... params) const {
        const std::array<Param, sizeof...(P)> bound{to_param(params)...};
        return self().run_execute(sql, bound);
    }

    template <class... P>
    Result<std::vector<Row>> fetch_all(std::string_view sql, const P&... params) const {
        const std::array<Param, sizeof...(P)> bound{to_param(params)...};
        return self().run_fetch(sql, bound, kAllRows);
    }

    template <class... P>
    Result<std::optional<Row>> fetch_optional(std::string_view sql, const P&... params) const {
        const std::array<Param, sizeof...(P)> bound{to_param(params)...};
        auto rows = self().run_fetch(sql, bound, 1);
        if (!rows) return fail(std::move(rows).error());
        if (rows->empty()) return std::optional<Row>();
        return std::optional<Row>(std::move(rows->front()));
    }

    template <class... P>
    Result<Row> fetch_one(std::string_view sql, const P&... params) const {
        auto row = fetch_optional(sql, params...);
        if (!row) return fail(std::move(row).error());
        if (!*row) return fail(Error::row_not_found());
        return std::move(**row);
    }

    Status execute_batch(std::string_view sql) const { return self().run_batch(sql); }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
};

// QueryMethods for a handle that runs everything on one connection it holds:
// Derived provides `query_connection()` (a const Connection&).
template <class Derived>
class ForwardedQueries : public QueryMethods<Derived> {
public:
    Result<std::uint64_t> run_execute(std::string_view sql, std::span<const Param> params) const {
        return target().run_execute(sql, params);
    }
    Result<std::vector<Row>> run_fetch(std::string_view sql, std::span<const Param> params, std::size_t limit) const {
        return target().run_fetch(sql, params, limit);
    }
    Status run_batch(std::string_view sql) const { return target().run_batch(sql); }

private:
    decltype(auto) target() const { return static_cast<const Derived&>(*this).query_connection(); }
};

}  // namespace velmaris::database::sql

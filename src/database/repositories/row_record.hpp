// Row records: result rows read into structs by column name.
//
// A record lists its columns once, by specialising RowColumns:
//
//     template <> struct RowColumns<MeetingRecord> {
//         static auto columns() { return std::make_tuple(column("id", &MeetingRecord::id), ...); }
//     };
//
// A record whose JSON keys are its column names needs no list of its own:
// its record declaration (core::record::Describe) names the columns too.
//
// Each member is read with sql::Row::get, so a missing column, a NULL in a
// non-optional member or an incompatible value fails with the access layer's
// column errors, for the first failing column in declared order.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/record.hpp"
#include "database/models.hpp"
#include "database/sql/error.hpp"
#include "database/sql/row.hpp"

namespace velmaris::database::repositories {

template <class Owner, class Member>
struct Column {
    std::string_view name;
    Member Owner::*member;
};

template <class Owner, class Member>
constexpr Column<Owner, Member> column(std::string_view name, Member Owner::*member) {
    return {name, member};
}

template <class T>
struct RowColumns;

namespace detail {

template <class T>
concept HasRowColumns = requires { RowColumns<T>::columns(); };

template <class T>
auto columns_of() {
    if constexpr (HasRowColumns<T>) {
        return RowColumns<T>::columns();
    } else {
        return std::apply([](const auto&... field) { return std::make_tuple(column(field.key, field.member)...); },
                          core::record::Describe<T>::fields());
    }
}

}  // namespace detail

template <class T>
sql::Result<T> decode_row(const sql::Row& row) {
    T out{};
    std::optional<sql::Error> failure;
    std::apply(
        [&](const auto&... columns) {
            (([&] {
                 if (failure) return;
                 using Member = std::remove_cvref_t<decltype(out.*(columns.member))>;
                 auto value = row.get<Member>(columns.name);
                 if (!value) failure = std::move(value).error();
                 else out.*(columns.member) = std::move(*value);
             }()),
             ...);
        },
        detail::columns_of<T>());
    if (failure) return sql::fail(std::move(*failure));
    return out;
}

template <class T>
sql::Result<std::vector<T>> decode_rows(sql::Result<std::vector<sql::Row>> rows) {
    if (!rows) return sql::fail(std::move(rows).error());
    std::vector<T> out;
    out.reserve(rows->size());
    for (const auto& row : *rows) {
        auto record = decode_row<T>(row);
        if (!record) return sql::fail(std::move(record).error());
        out.push_back(std::move(*record));
    }
    return out;
}

template <class T>
sql::Result<std::optional<T>> decode_optional_row(sql::Result<std::optional<sql::Row>> row) {
    if (!row) return sql::fail(std::move(row).error());
    if (!*row) return std::optional<T>();
    auto record = decode_row<T>(**row);
    if (!record) return sql::fail(std::move(record).error());
    return std::optional<T>(std::move(*record));
}

// The first column of an optional row read as T; nothing without a row.
template <class T>
sql::Result<std::optional<T>> first_column(sql::Result<std::optional<sql::Row>> row) {
    if (!row) return sql::fail(std::move(row).error());
    if (!*row) return std::optional<T>();
    auto value = (*row)->get<T>(std::size_t{0});
    if (!value) return sql::fail(std::move(value).error());
    return std::optional<T>(std::move(*value));
}

}  // namespace velmaris::database::repositories

#include "unit/database/database_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <stdexcept>

#include <fmt/format.h>

#include "database/database_files.hpp"

namespace velmaris::database::testing {
namespace {

// A missing value and an SQL NULL both come back as the empty string, so callers cannot tell
// either from a stored empty text.
std::string text_of(const sql::Row& row, std::string_view column) {
    auto value = row.get<std::optional<std::string>>(column);
    return value && *value ? **value : std::string();
}

// Gives -1 when the column cannot be read as an integer, and the callers' truth tests treat -1 as
// set.
std::int64_t integer_of(const sql::Row& row, std::string_view column) {
    auto value = row.get<std::int64_t>(column);
    return value ? *value : -1;
}

// A failed query becomes a thrown runtime_error carrying the driver's message, so the describers
// never build output from partial results.
std::vector<sql::Row> rows_of(const sql::Pool& pool, const std::string& query) {
    auto rows = pool.fetch_all(query);
    if (!rows) throw std::runtime_error(rows.error().text());
    return std::move(*rows);
}

// Any run of spaces, tabs, CR or LF becomes one space, so "a\r\n  b" turns into "a b" and the
// layout of stored CREATE text cannot change the comparison.
std::string collapse_blanks(std::string text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The balanced parenthesised text after the first CHECK of a table.
std::string check_constraint(const std::string& sql) {
    // Only the first occurrence in the table's text is looked at.
    const auto at = sql.find("CHECK");
    if (at == std::string::npos) return {};
    const auto open = sql.find('(', at);
    // Depth counting keeps nested parentheses: "CHECK (x IN ('a','b') AND y > 0)" yields "(x IN
    // ('a','b') AND y > 0)".
    int depth = 0;
    for (auto i = open; i < sql.size(); ++i) {
        if (sql[i] == '(') ++depth;
        if (sql[i] == ')' && --depth == 0) return collapse_blanks(sql.substr(open, i - open + 1));
    }
    // Text that never balances gives an empty result, and then no check line is written.
    return {};
}

std::string describe_table(const sql::Pool& pool, const std::string& name, const std::string& sql) {
    std::string out = "table " + name + "\n";
    // One AUTOINCREMENT anywhere in the table's SQL marks every primary-key column with it.
    const bool autoincrement = sql.find("AUTOINCREMENT") != std::string::npos;
    // table_xinfo lists hidden and generated columns as well as the ordinary ones.
    for (const auto& column : rows_of(pool, fmt::format("PRAGMA table_xinfo(\"{}\")", name))) {
        out += "  column " + text_of(column, "name") + " " + text_of(column, "type");
        if (integer_of(column, "notnull")) out += " NOT NULL";
        if (auto value = column.get<std::optional<std::string>>("dflt_value"); value && *value)
            out += " DEFAULT " + **value;
        // pk is the column's position in the key and 0 for columns outside it, so any non-zero
        // value means key column.
        if (integer_of(column, "pk")) out += autoincrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
        out += "\n";
    }
    // A composite foreign key comes back as one row per column, so each column gets its own line.
    for (const auto& key : rows_of(pool, fmt::format("PRAGMA foreign_key_list(\"{}\")", name))) {
        out += fmt::format("  foreign key ({}) references {}({})", text_of(key, "from"), text_of(key, "table"),
                           text_of(key, "to"));
        // NO ACTION is SQLite's default rule, so only explicitly chosen rules appear in the text.
        if (text_of(key, "on_delete") != "NO ACTION") out += " on delete " + text_of(key, "on_delete");
        out += "\n";
    }
    if (auto check = check_constraint(sql); !check.empty()) out += "  check " + check + "\n";
    auto indexes = rows_of(pool, fmt::format("PRAGMA index_list(\"{}\")", name));
    std::sort(indexes.begin(), indexes.end(),
              [](const sql::Row& a, const sql::Row& b) { return text_of(a, "name") < text_of(b, "name"); });
    for (const auto& index : indexes) {
        const auto index_name = text_of(index, "name");
        const auto origin = text_of(index, "origin");
        if (origin == "pk") continue;  // shown on the column
        std::vector<std::string> columns;
        for (const auto& part : rows_of(pool, fmt::format("PRAGMA index_xinfo(\"{}\")", index_name))) {
            // Rows with key 0 are auxiliary columns of the index, such as the rowid, and are not
            // part of its key.
            if (!integer_of(part, "key")) continue;
            columns.push_back(text_of(part, "name") + (integer_of(part, "desc") ? " DESC" : ""));
        }
        const auto column_list = fmt::format("({})", fmt::join(columns, ", "));
        // Indexes that SQLite makes for UNIQUE constraints carry generated names, so only their
        // columns are written.
        if (origin == "u") {
            out += "  unique " + column_list + "\n";
            continue;
        }
        out += "  index " + index_name + (integer_of(index, "unique") ? " unique " : " ") + column_list;
        if (integer_of(index, "partial")) {
            // The condition of a partial index exists only in its CREATE INDEX text; the text
            // after the first " WHERE " (7 characters long) is kept.
            auto index_sql = rows_of(pool, fmt::format("SELECT sql FROM sqlite_master WHERE name = '{}'", index_name));
            const auto text = text_of(index_sql.front(), "sql");
            out += " where " + collapse_blanks(text.substr(text.find(" WHERE ") + 7));
        }
        out += "\n";
    }
    return out;
}

}  // namespace

// Starts from the default options and only shortens the wait for a connection to two seconds, so a
// test that holds every connection gets an error rather than a long stall.
sql::PoolOptions quick_pool_options() {
    sql::PoolOptions options;
    options.acquire_timeout = std::chrono::milliseconds(2'000);
    return options;
}

// dir_ is declared before path_ and so already exists when the path is built; a failed creation
// throws, so no test runs without its file.
TempDatabase::TempDatabase() : path_(files::path_text(dir_.path() / "test.sqlite")) {
    auto created = files::create_database(path_);
    if (!created) throw std::runtime_error(created.error().text());
}

// Each call connects a separate pool to the same file, and a failed connection throws.
sql::Pool TempDatabase::pool(const sql::PoolOptions& options) const {
    auto pool = sql::Pool::connect(path_, options);
    if (!pool) throw std::runtime_error(pool.error().text());
    return std::move(*pool);
}

std::string describe_schema(const sql::Pool& pool) {
    std::string out;
    // Index entries are not selected here because they appear under their table; ordering by type
    // puts all tables before triggers and triggers before views.
    for (const auto& entry : rows_of(pool,
                                     "SELECT type, name, tbl_name, sql FROM sqlite_master "
                                     "WHERE type IN ('table', 'trigger', 'view') AND name NOT LIKE 'sqlite_%' "
                                     "AND name <> '_migrations' ORDER BY type, name")) {
        const auto type = text_of(entry, "type");
        const auto name = text_of(entry, "name");
        if (type == "table") {
            out += describe_table(pool, name, text_of(entry, "sql"));
        } else {
            out += type + " " + name + " on " + text_of(entry, "tbl_name") + ": " +
                   collapse_blanks(text_of(entry, "sql")) + "\n";
        }
    }
    return out;
}

// Throws when the variable is unset, so a test run outside the build setup fails loudly instead of
// reading from the wrong folder.
std::filesystem::path source_dir() {
    const char* source = std::getenv("VELMARIS_SOURCE_DIR");
    if (source == nullptr) throw std::runtime_error("VELMARIS_SOURCE_DIR is not set");
    return source;
}

std::string read_source_file(const std::filesystem::path& relative) {
    return velmaris::testing::read_file(source_dir() / relative);
}

}  // namespace velmaris::database::testing

// A prepared statement and the per-connection cache that keeps them for reuse.
//
// Neither is thread-safe: both belong to one connection, which the pool hands
// to one user at a time.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/sql/error.hpp"
#include "database/sql/row.hpp"
#include "database/sql/value.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace velmaris::database::sql {

// The access-layer error for the connection's last failed call.
Error last_error(sqlite3* db);

class Statement {
public:
    // Prepares the first statement of `sql`. `rest` (when given) receives the
    // text after it. A text without any statement (only blanks or comments)
    // gives nullptr.
    static Result<std::unique_ptr<Statement>> prepare(sqlite3* db, std::string_view sql, bool persistent,
                                                      std::string_view* rest = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds every parameter in order; the count must match the statement's.
    Status bind(std::span<const Param> params);
    // Runs one step: true when a row is ready, false when the statement is done.
    Result<bool> step();
    // Copies the current row out.
    Row read_row();
    // Makes the statement ready for the next use and drops its bindings, so a
    // cached statement never holds a read lock or a caller's bytes.
    void reset();

    std::string_view sql() const;

private:
    Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

    sqlite3* db_;
    sqlite3_stmt* statement_;
    std::shared_ptr<const std::vector<std::string>> names_;
    bool names_checked_ = false;
};

// Least-recently-used cache of prepared statements keyed by their exact text.
class StatementCache {
public:
    explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

    // The cached statement for `sql`, or nullptr.
    Statement* find(std::string_view sql);
    // Keeps `statement` for `sql`, dropping the least recently used one when
    // full. With capacity 0 nothing is kept and the statement is returned to
    // the caller to own for one use.
    Statement* insert(std::string sql, std::unique_ptr<Statement> statement,
                      std::unique_ptr<Statement>& uncached);
    std::size_t size() const { return entries_.size(); }
    void clear();

private:
    struct Entry {
        std::string sql;
        std::unique_ptr<Statement> statement;
    };
    std::size_t capacity_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace velmaris::database::sql

// One SQLite connection with the settings that every connection of the
// program gets: foreign keys enforced, a busy time-out, a cache of prepared
// statements, and statement logging (debug; warn past a threshold).
//
// Not thread-safe: one thread at a time (the pool guarantees it). A
// connection may move between threads between uses.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/sql/error.hpp"
#include "database/sql/executor.hpp"
#include "database/sql/statement.hpp"

struct sqlite3;

namespace velmaris::database::sql {

struct ConnectOptions {
    // A statement that finds the file locked keeps retrying this long.
    std::chrono::milliseconds busy_timeout{5000};
    bool foreign_keys = true;
    std::size_t statement_cache_capacity = 100;
    // Statements slower than this are logged at warn level.
    std::chrono::milliseconds slow_statement_threshold{1000};
};

enum class OpenMode {
    ReadWrite,        // the file must exist
    ReadOnly,         // the file must exist; nothing is ever written to it
    ReadWriteCreate,  // a missing file is created
};

class Connection : public QueryMethods<Connection> {
public:
    static Result<std::unique_ptr<Connection>> open(const std::string& path, OpenMode mode,
                                                    const ConnectOptions& options = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Result<std::uint64_t> run_execute(std::string_view sql, std::span<const Param> params) const;
    Result<std::vector<Row>> run_fetch(std::string_view sql, std::span<const Param> params, std::size_t limit) const;
    Status run_batch(std::string_view sql) const;

    // Whether a transaction is open on this connection.
    bool in_transaction() const;
    // A trivial statement, to tell that the connection still answers.
    Status ping() const;
    std::int64_t last_insert_rowid() const;
    std::size_t cached_statements() const { return cache_.size(); }
    const std::string& path() const { return path_; }
    // For the engine's own interfaces (the backup API).
    sqlite3* handle() const { return db_; }

private:
    Connection(sqlite3* db, std::string path, const ConnectOptions& options);

    struct Prepared {
        Statement* statement = nullptr;
        std::unique_ptr<Statement> owned;  // when the cache keeps nothing
    };
    Result<Prepared> prepare_single(std::string_view sql) const;
    // Runs one statement, keeping up to `limit` rows in `rows` (when given);
    // answers the rows changed.
    Result<std::uint64_t> run_single(std::string_view sql, std::span<const Param> params, std::vector<Row>* rows,
                                     std::size_t limit) const;
    void log_statement(std::string_view sql, std::chrono::steady_clock::duration elapsed, std::uint64_t rows) const;

    sqlite3* db_;
    std::string path_;
    ConnectOptions options_;
    mutable StatementCache cache_;
};

}  // namespace velmaris::database::sql

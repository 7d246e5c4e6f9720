#include "database/sql/connection.hpp"

#include <sqlite3.h>

#include "core/log.hpp"

namespace velmaris::database::sql {
namespace {

constexpr std::string_view kTarget = "app_lib::database::sql";

// Prepared statements are finalized and statements reset on every path out
// of a call, so a cached statement never stays active.
class ResetOnExit {
public:
    explicit ResetOnExit(Statement* statement) : statement_(statement) {}
    // Resetting in the destructor covers the early returns after a failed bind or step as well as
    // the normal end.
    ~ResetOnExit() { statement_->reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement* statement_;
};

// True for an empty view as well, so an empty or all-blank text counts as nothing left.
bool only_blanks(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

Connection::Connection(sqlite3* db, std::string path, const ConnectOptions& options)
    : db_(db), path_(std::move(path)), options_(options), cache_(options.statement_cache_capacity) {}

Connection::~Connection() {
    cache_.clear();
    sqlite3_close_v2(db_);
}

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path, OpenMode mode,
                                                     const ConnectOptions& options) {
    // One user at a time is the pool's promise, so the engine's own mutex
    // per connection is not needed.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    switch (mode) {
        case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
        case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
        case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // When the engine handed back a handle its own message is used; the handle is closed
        // either way, and closing a null handle does nothing.
        auto error = db ? last_error(db) : Error::database(rc, sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return fail(std::move(error));
    }
    // Extended codes are what Error::is_transient masks down to the primary code with 0xff.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(options.busy_timeout.count()));
    std::unique_ptr<Connection> connection(new Connection(db, path, options));
    if (options.foreign_keys) {
        auto status = connection->run_batch("PRAGMA foreign_keys = ON");
        if (!status) return fail(std::move(status).error());
    }
    return connection;
}

Result<Connection::Prepared> Connection::prepare_single(std::string_view sql) const {
    Prepared prepared;
    // A cache hit returns the cached statement without preparing anything.
    if ((prepared.statement = cache_.find(sql))) return prepared;
    std::string_view rest;
    auto statement = Statement::prepare(db_, sql, options_.statement_cache_capacity > 0, &rest);
    if (!statement) return fail(std::move(statement).error());
    // A text holding only blanks or comments prepares to no statement and is refused.
    if (!*statement) return fail(Error::protocol("the query holds no statement"));
    // The remainder is prepared only to see whether it holds a second statement; a remainder that
    // fails to prepare is refused as well, so both cases give the same Protocol error instead of
    // running just the first statement.
    if (!only_blanks(rest)) {
        auto next = Statement::prepare(db_, rest, false);
        if (!next || *next)
            return fail(Error::protocol("a query with parameters takes exactly one statement; use execute_batch"));
    }
    // When the cache keeps the statement, owned stays empty; otherwise owned holds it so it lives
    // as long as this Prepared.
    prepared.statement = cache_.insert(std::string(sql), std::move(*statement), prepared.owned);
    return prepared;
}

Result<std::uint64_t> Connection::run_single(std::string_view sql, std::span<const Param> params,
                                             std::vector<Row>* rows, std::size_t limit) const {
    const auto started = std::chrono::steady_clock::now();
    auto prepared = prepare_single(sql);
    if (!prepared) return fail(std::move(prepared).error());
    Statement* statement = prepared->statement;
    // Declared after prepared, so it is destroyed first: the statement is reset before an owned
    // one is freed.
    ResetOnExit reset(statement);
    if (auto bound = statement->bind(params); !bound) return fail(std::move(bound).error());
    std::size_t kept = 0;
    // The limit bounds only rows kept; with rows null nothing is counted, so execution steps until
    // done. With fetch_optional on a three-row result, one step keeps one row and the reset ends
    // the statement.
    while (kept < limit) {
        auto more = statement->step();
        if (!more) return fail(std::move(more).error());
        if (!*more) break;
        if (rows) {
            rows->push_back(statement->read_row());
            ++kept;
        }
    }
    // This engine count covers the last insert, update or delete on the connection, so it means
    // nothing for a fetch; run_fetch drops it and the log uses the rows kept.
    const auto changed = static_cast<std::uint64_t>(sqlite3_changes64(db_));
    log_statement(sql, std::chrono::steady_clock::now() - started, rows ? kept : changed);
    return changed;
}

Result<std::uint64_t> Connection::run_execute(std::string_view sql, std::span<const Param> params) const {
    return run_single(sql, params, nullptr, kAllRows);
}

Result<std::vector<Row>> Connection::run_fetch(std::string_view sql, std::span<const Param> params,
                                               std::size_t limit) const {
    std::vector<Row> rows;
    if (auto ran = run_single(sql, params, &rows, limit); !ran) return fail(std::move(ran).error());
    return rows;
}

// The first failing statement stops the batch; the statements before it have already run and are
// not undone here.
Status Connection::run_batch(std::string_view sql) const {
    std::string_view rest = sql;
    while (!only_blanks(rest)) {
        const auto started = std::chrono::steady_clock::now();
        std::string_view after;
        auto statement = Statement::prepare(db_, rest, false, &after);
        if (!statement) return fail(std::move(statement).error());
        if (!*statement) break;  // only comments were left
        while (true) {
            auto more = (*statement)->step();
            if (!more) return fail(std::move(more).error());
            if (!*more) break;
        }
        log_statement((*statement)->sql(), std::chrono::steady_clock::now() - started,
                      static_cast<std::uint64_t>(sqlite3_changes64(db_)));
        rest = after;
    }
    return {};
}

// Autocommit is off only while a transaction is open.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

Status Connection::ping() const {
    auto rows = run_fetch("SELECT 1", {}, 1);
    if (!rows) return fail(std::move(rows).error());
    return {};
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

void Connection::log_statement(std::string_view sql, std::chrono::steady_clock::duration elapsed,
                               std::uint64_t rows) const {
    const auto millis = std::chrono::duration<double, std::milli>(elapsed).count();
    // Strictly greater: a statement taking exactly the threshold is logged at debug.
    if (elapsed > options_.slow_statement_threshold) {
        core::log::warn(kTarget, "slow statement: execution time exceeded alert threshold ({:.3f}ms, {} rows): {}",
                        millis, rows, sql);
    } else {
        core::log::debug(kTarget, "{} ({:.3f}ms, {} rows)", sql, millis, rows);
    }
}

}  // namespace velmaris::database::sql

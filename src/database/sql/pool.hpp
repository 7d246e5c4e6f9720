// The connection pool: every database user of the program shares one.
//
// Promises:
//  - at most `max_connections` connections are open; each is handed to one
//    user at a time (PooledConnection);
//  - requests that find every connection in use wait in line and are served
//    in the order they arrived; one that waits longer than `acquire_timeout`
//    fails with "pool timed out while waiting for an open connection";
//  - connections open on demand (none is kept ahead of it), are closed after
//    `idle_timeout` unused or at `max_lifetime`, and an idle connection is
//    tested before it is handed out;
//  - a connection given back inside a transaction is rolled back first;
//  - the pool never creates the database file.
//
// A Pool is a cheap handle: copies share the same pool, which stays open
// while any handle (or borrowed connection) on it lives. All members may be
// called from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "database/sql/connection.hpp"
#include "database/sql/pooled_connection.hpp"
#include "database/sql/transaction.hpp"

namespace velmaris::database::sql {

struct PoolOptions {
    std::size_t max_connections = 10;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds idle_timeout{600'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    bool test_before_acquire = true;
    // Acquisitions slower than this are logged at warn level.
    std::chrono::milliseconds slow_acquire_threshold{2'000};
    ConnectOptions connection;
};

struct PoolStatus {
    std::size_t open = 0;     // connections open, in use or idle
    std::size_t idle = 0;
    std::size_t waiting = 0;  // requests waiting in line
};

class Pool : public QueryMethods<Pool> {
public:
    // Opens the pool on the existing file at `path`. One connection is opened
    // at once and kept, so a file that cannot be opened fails here.
    static Result<Pool> connect(std::string path, PoolOptions options = {});

    Result<PooledConnection> acquire() const;
    Result<Transaction> begin(TransactionBehavior behavior = TransactionBehavior::Deferred) const;

    PoolStatus status() const;

    // Closes the idle connections now and every borrowed one when it comes
    // back; later acquisitions (and requests waiting in line) fail with
    // "attempted to acquire a connection on a closed pool". When the last
    // connection closes SQLite checkpoints the -wal file into the database
    // and removes it, so an orderly exit leaves the database file whole.
    void close() const;
    bool is_closed() const;
    const std::string& path() const;
    const PoolOptions& options() const;

    // Each call takes a connection for itself.
    Result<std::uint64_t> run_execute(std::string_view sql, std::span<const Param> params) const;
    Result<std::vector<Row>> run_fetch(std::string_view sql, std::span<const Param> params,
                                       std::size_t limit) const;
    Status run_batch(std::string_view sql) const;

private:
    explicit Pool(std::shared_ptr<detail::PoolState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::PoolState> state_;
};

}  // namespace velmaris::database::sql

// A transaction on one connection that rolls back unless it was committed.
//
// Deferred (plain BEGIN) takes the write lock at the first write; use
// Immediate (BEGIN IMMEDIATE) for read-then-write changes, so that no other
// connection can write between the read and the write, and the busy
// time-out applies at the start instead of failing half-way.
#pragma once

#include <optional>

#include "database/sql/connection.hpp"
#include "database/sql/pooled_connection.hpp"

namespace velmaris::database::sql {

enum class TransactionBehavior { Deferred, Immediate };

class Transaction : public ForwardedQueries<Transaction> {
public:
    // On a connection that the caller keeps alive for the transaction's life.
    static Result<Transaction> begin(const Connection& connection,
                                     TransactionBehavior behavior = TransactionBehavior::Deferred);
    // On a pooled connection that the transaction holds until it ends.
    static Result<Transaction> begin(PooledConnection connection,
                                     TransactionBehavior behavior = TransactionBehavior::Deferred);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    // After a failed commit the transaction is still open, and rolls back
    // when dropped.
    Status commit();
    Status rollback();
    bool is_open() const { return open_; }

    const Connection& connection() const { return *connection_; }
    const Connection& query_connection() const { return *connection_; }

private:
    Transaction(const Connection* connection, std::optional<PooledConnection> owned);
    static Status start(const Connection& connection, TransactionBehavior behavior);

    std::optional<PooledConnection> owned_;
    const Connection* connection_;
    bool open_ = true;
};

}  // namespace velmaris::database::sql

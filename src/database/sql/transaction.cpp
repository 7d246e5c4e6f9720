/*
 * Issues BEGIN, COMMIT and ROLLBACK on one connection, optionally owning the pooled connection it
 * runs on; open_ tracks whether this object still has to end the transaction, and the destructor
 * rolls back while it does.
 */
#include "database/sql/transaction.hpp"

namespace velmaris::database::sql {

Transaction::Transaction(const Connection* connection, std::optional<PooledConnection> owned)
    : owned_(std::move(owned)), connection_(connection) {}

Transaction::Transaction(Transaction&& other) noexcept
    : owned_(std::move(other.owned_)), connection_(other.connection_), open_(other.open_) {
    // The moved-from object no longer rolls back in its destructor.
    other.open_ = false;
}

Transaction::~Transaction() {
    // Errors are ignored here; owned_ is destroyed after this body, so its connection goes back to
    // the pool only once the rollback has run.
    if (open_) (void)rollback();
}

Status Transaction::start(const Connection& connection, TransactionBehavior behavior) {
    return connection.run_batch(behavior == TransactionBehavior::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Result<Transaction> Transaction::begin(const Connection& connection, TransactionBehavior behavior) {
    if (auto started = start(connection, behavior); !started) return fail(std::move(started).error());
    return Transaction(&connection, std::nullopt);
}

Result<Transaction> Transaction::begin(PooledConnection connection, TransactionBehavior behavior) {
    // The address is taken before the move; moving a PooledConnection moves its unique_ptr, so the
    // Connection stays where it is.
    const Connection* raw = &*connection;
    if (auto started = start(*raw, behavior); !started) return fail(std::move(started).error());
    return Transaction(raw, std::optional<PooledConnection>(std::move(connection)));
}

Status Transaction::commit() {
    if (!open_) return {};
    auto status = connection_->run_batch("COMMIT");
    // The engine may end the transaction itself on some errors.
    if (status || !connection_->in_transaction()) open_ = false;
    return status;
}

Status Transaction::rollback() {
    if (!open_) return {};
    // Cleared first so that a failing ROLLBACK is not retried by the destructor; if the engine
    // already ended the transaction, nothing is run.
    open_ = false;
    if (!connection_->in_transaction()) return {};
    return connection_->run_batch("ROLLBACK");
}

}  // namespace velmaris::database::sql

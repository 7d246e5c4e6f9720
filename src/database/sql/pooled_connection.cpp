/*
 * Sends a borrowed connection back to its pool state, with its open time, when the holder is
 * destroyed or assigned over.
 */
#include "database/sql/pooled_connection.hpp"

#include "database/sql/pool_state.hpp"

namespace velmaris::database::sql {

PooledConnection::PooledConnection(std::shared_ptr<detail::PoolState> pool, std::unique_ptr<Connection> connection,
                                   std::chrono::steady_clock::time_point opened)
    : pool_(std::move(pool)), connection_(std::move(connection)), opened_(opened) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
    if (this != &other) {
        // The connection held before the assignment is returned first.
        give_back();
        pool_ = std::move(other.pool_);
        connection_ = std::move(other.connection_);
        opened_ = other.opened_;
    }
    return *this;
}

PooledConnection::~PooledConnection() { give_back(); }

void PooledConnection::give_back() {
    if (pool_ && connection_) pool_->give_back(std::move(connection_), opened_);
    // pool_ is reset even without a connection, so a second call does nothing; a moved-from object
    // holds neither.
    pool_.reset();
}

}  // namespace velmaris::database::sql

// A connection borrowed from a Pool. It belongs to its holder alone until
// the holder lets go of it; then it goes back to the pool (or is closed, when
// it is past its lifetime or no longer sound). Move-only.
#pragma once

#include <chrono>
#include <memory>

#include "database/sql/connection.hpp"

namespace velmaris::database::sql {

namespace detail {
class PoolState;
}

class PooledConnection : public ForwardedQueries<PooledConnection> {
public:
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&& other) noexcept;
    ~PooledConnection();

    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

    const Connection& query_connection() const { return *connection_; }

private:
    friend class detail::PoolState;
    PooledConnection(std::shared_ptr<detail::PoolState> pool, std::unique_ptr<Connection> connection,
                     std::chrono::steady_clock::time_point opened);
    void give_back();

    std::shared_ptr<detail::PoolState> pool_;
    std::unique_ptr<Connection> connection_;
    std::chrono::steady_clock::time_point opened_;
};

}  // namespace velmaris::database::sql

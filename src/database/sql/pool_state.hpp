// The shared state behind Pool handles (internal to the access layer).
//
// Invariant: `open_` counts every open connection (idle, in use, or being
// opened), and never exceeds max_connections. A slot freed while requests
// wait is passed to the first of them instead of being counted down, so a
// newcomer can never overtake a waiting request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "database/sql/pool.hpp"

namespace velmaris::database::sql::detail {

class PoolState : public std::enable_shared_from_this<PoolState> {
public:
    using Clock = std::chrono::steady_clock;

    PoolState(std::string path, PoolOptions options);
    ~PoolState();

    Result<PooledConnection> acquire();
    void give_back(std::unique_ptr<Connection> connection, Clock::time_point opened);
    PoolStatus status();
    void close();
    bool is_closed();

    // Opens the first connection and keeps it idle (used by Pool::connect).
    Status open_first();

    const std::string path;
    const PoolOptions options;

private:
    struct Idle {
        std::unique_ptr<Connection> connection;
        Clock::time_point opened;
        Clock::time_point idle_since;
    };
    struct Waiter {
        std::condition_variable ready;
        bool served = false;
        // Served with a connection given back, or else with a free slot to
        // open a connection in.
        std::unique_ptr<Connection> connection;
        Clock::time_point opened;
        bool closed = false;  // served by the pool's closing, with nothing
    };
    using Closing = std::vector<std::unique_ptr<Connection>>;

    // Gives up one counted connection; the slot goes to the first waiter.
    void free_slot_locked();
    // Moves idle connections past their idle time-out or lifetime to `closing`.
    void expire_idle_locked(Clock::time_point now, Closing& closing);
    bool past_lifetime(Clock::time_point opened, Clock::time_point now) const;
    // Makes a connection for an acquired slot: reuses `connection` when it is
    // still sound, otherwise opens a new one in the same slot.
    Result<PooledConnection> hand_out(std::unique_ptr<Connection> connection, Clock::time_point opened,
                                      Clock::time_point started);
    void reap(std::stop_token stop);

    std::mutex mutex_;
    std::deque<Idle> idle_;       // most recently given back at the end
    std::deque<Waiter*> waiters_;  // in order of arrival
    std::size_t open_ = 0;
    bool closed_ = false;
    std::condition_variable_any reaper_wake_;
    std::jthread reaper_;  // last member: stopped and joined before the rest goes
};

}  // namespace velmaris::database::sql::detail

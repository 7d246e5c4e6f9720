/*
 * Hands out a bounded number of SQLite connections to one database file and takes them back. Pool
 * is a thin handle that forwards to a shared PoolState, whose mutex guards the idle deque, the
 * first-come line of Waiter pointers, the open_ slot count and the closed_ flag. acquire claims a
 * slot or queues. hand_out then checks or opens the connection outside the lock and wraps it in a
 * PooledConnection. give_back returns it, either straight to the first waiter or to the idle
 * deque. A background reaper thread expires idle connections periodically, and connections removed
 * under the lock are collected and closed only after it is released.
 */
#include "database/sql/pool.hpp"

#include <algorithm>

#include "core/log.hpp"
#include "database/sql/pool_state.hpp"

namespace velmaris::database::sql {
namespace detail {
namespace {

// Log target for the slow-acquire warnings written by hand_out.
constexpr std::string_view kTarget = "app_lib::database::sql";

}  // namespace

// The reaper thread starts here and enters reap() at once; it is declared last, so every member it
// reads, mutex_ and options included, is already constructed.
PoolState::PoolState(std::string file_path, PoolOptions pool_options)
    : path(std::move(file_path)),
      options(std::move(pool_options)),
      reaper_([this](std::stop_token stop) { reap(std::move(stop)); }) {}

// reaper_ is destroyed first, which requests stop and joins; the stop token wakes reap() out of
// its wait, so the other members outlive the thread.
PoolState::~PoolState() = default;

// Inclusive: with the default 1,800,000 ms, a connection opened exactly 30 minutes ago is already
// past its lifetime.
bool PoolState::past_lifetime(Clock::time_point opened, Clock::time_point now) const {
    return now - opened >= options.max_lifetime;
}

// Caller holds mutex_. While requests wait and the pool is open, open_ stays unchanged and the
// slot passes to the first waiter. That waiter sees served with a null connection and opens its
// own in hand_out.
void PoolState::free_slot_locked() {
    if (waiters_.empty() || closed_) {
        --open_;
        return;
    }
    Waiter* first = waiters_.front();
    waiters_.pop_front();
    first->served = true;  // with no connection: it opens one in this slot
    first->ready.notify_one();
}

// Caller holds mutex_ and must destroy `closing` only after releasing it. Each expired entry frees
// its slot, which may go to a waiter.
void PoolState::expire_idle_locked(Clock::time_point now, Closing& closing) {
    for (auto it = idle_.begin(); it != idle_.end();) {
        if (now - it->idle_since >= options.idle_timeout || past_lifetime(it->opened, now)) {
            closing.push_back(std::move(it->connection));
            it = idle_.erase(it);
            free_slot_locked();
        } else {
            ++it;
        }
    }
}

// The slot is counted before opening, so open_ covers a connection still being opened, while the
// open itself runs without the lock.
Status PoolState::open_first() {
    {
        std::lock_guard lock(mutex_);
        ++open_;
    }
    auto connection = Connection::open(path, OpenMode::ReadWrite, options.connection);
    std::lock_guard lock(mutex_);
    if (!connection) {
        free_slot_locked();
        return fail(std::move(connection).error());
    }
    const auto now = Clock::now();
    idle_.push_back(Idle{std::move(*connection), now, now});
    return {};
}

// A caller with nobody ahead takes the most recently returned idle connection or claims a free
// slot. Otherwise it queues a Waiter that lives in this stack frame, so its pointer must leave
// waiters_ before return, removed either by whoever serves it or by the time-out path.
Result<PooledConnection> PoolState::acquire() {
    const auto started = Clock::now();
    const auto deadline = started + options.acquire_timeout;
    Closing closing;
    std::unique_lock lock(mutex_);
    if (closed_) return fail(Error::pool_closed());
    expire_idle_locked(started, closing);
    // Idle connections and free slots go to newcomers only when nobody waits, so a newcomer cannot
    // overtake the line.
    if (waiters_.empty()) {
        if (!idle_.empty()) {
            Idle entry = std::move(idle_.back());
            idle_.pop_back();
            lock.unlock();
            closing.clear();
            return hand_out(std::move(entry.connection), entry.opened, started);
        }
        if (open_ < options.max_connections) {
            ++open_;
            lock.unlock();
            closing.clear();
            // A null connection makes hand_out open one in the slot just counted.
            return hand_out(nullptr, started, started);
        }
    }
    Waiter waiter;
    waiters_.push_back(&waiter);
    // Expired connections are closed before waiting; the waiter is already queued, so a slot freed
    // meanwhile still reaches it.
    if (!closing.empty()) {
        lock.unlock();
        closing.clear();
        lock.lock();
    }
    // With a predicate, wait_until returns false only if served is still unset at the deadline, so
    // nobody has removed this waiter and it is still in waiters_.
    if (!waiter.ready.wait_until(lock, deadline, [&] { return waiter.served; })) {
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
        return fail(Error::pool_timed_out());
    }
    // A waiter woken by close() carries neither a connection nor a slot.
    if (waiter.closed) return fail(Error::pool_closed());
    lock.unlock();
    return hand_out(std::move(waiter.connection), waiter.opened, started);
}

Result<PooledConnection> PoolState::hand_out(std::unique_ptr<Connection> connection, Clock::time_point opened,
                                             Clock::time_point started) {
    // A reused connection past its lifetime, or failing ping while test_before_acquire is set, is
    // dropped and replaced in the same slot.
    if (connection) {
        const bool sound =
            !past_lifetime(opened, Clock::now()) && (!options.test_before_acquire || connection->ping());
        if (!sound) connection.reset();
    }
    if (!connection) {
        auto fresh = Connection::open(path, OpenMode::ReadWrite, options.connection);
        if (!fresh) {
            std::lock_guard lock(mutex_);
            free_slot_locked();
            return fail(std::move(fresh).error());
        }
        connection = std::move(*fresh);
        opened = Clock::now();
    }
    // Time counts from the start of acquire, opening included; 2,500 ms against the default 2,000
    // ms threshold logs 2500.000ms.
    const auto waited = Clock::now() - started;
    if (waited > options.slow_acquire_threshold)
        core::log::warn(kTarget, "slow acquire: waited {:.3f}ms for a database connection",
                        std::chrono::duration<double, std::milli>(waited).count());
    return PooledConnection(shared_from_this(), std::move(connection), opened);
}

// The rollback and lifetime check run before the lock is taken. A connection still inside a
// transaction after ROLLBACK, or past its lifetime, is closed and its slot freed instead of being
// reused.
void PoolState::give_back(std::unique_ptr<Connection> connection, Clock::time_point opened) {
    bool sound = connection != nullptr;
    if (sound && connection->in_transaction()) {
        (void)connection->run_batch("ROLLBACK");
        sound = !connection->in_transaction();
    }
    const auto now = Clock::now();
    if (sound && past_lifetime(opened, now)) sound = false;
    std::unique_ptr<Connection> closing;  // closed after the lock is released
    std::lock_guard lock(mutex_);
    if (!sound || closed_) {
        closing = std::move(connection);
        free_slot_locked();
        return;
    }
    // A sound connection goes straight to the first waiter together with its slot, so open_ does
    // not change.
    if (!waiters_.empty()) {
        Waiter* first = waiters_.front();
        waiters_.pop_front();
        first->connection = std::move(connection);
        first->opened = opened;
        first->served = true;
        first->ready.notify_one();
        return;
    }
    // Pushed at the back, where acquire takes from, so the most recently used connection is reused
    // first and older ones age toward idle_timeout.
    idle_.push_back(Idle{std::move(connection), opened, now});
}

PoolStatus PoolState::status() {
    std::lock_guard lock(mutex_);
    return PoolStatus{open_, idle_.size(), waiters_.size()};
}

// Waiters are woken with closed set and no slot, and each idle connection is counted down because
// closed_ is already set; borrowed connections are counted down later in give_back.
void PoolState::close() {
    Closing closing;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (Waiter* waiter : waiters_) {
            waiter->served = true;
            waiter->closed = true;
            waiter->ready.notify_one();
        }
        waiters_.clear();
        for (auto& entry : idle_) {
            closing.push_back(std::move(entry.connection));
            free_slot_locked();
        }
        idle_.clear();
    }
    // Closed outside the lock: the last one checkpoints the -wal file.
    closing.clear();
}

bool PoolState::is_closed() {
    std::lock_guard lock(mutex_);
    return closed_;
}

void PoolState::reap(std::stop_token stop) {
    // The check runs every tenth of the shorter time-out, held between 10 ms and 60,000 ms. The
    // defaults give 600,000 / 10 = 60,000 ms, and a 50 ms idle timeout gives 5 ms, raised to 10
    // ms.
    const auto shortest = std::min(options.idle_timeout, options.max_lifetime);
    const auto interval = std::clamp<std::chrono::milliseconds>(shortest / 10, std::chrono::milliseconds(10),
                                                                std::chrono::milliseconds(60'000));
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The predicate is always false, so this returns only after the interval or on a stop
        // request, releasing the lock while it waits.
        reaper_wake_.wait_for(lock, stop, interval, [] { return false; });
        if (stop.stop_requested()) break;
        Closing closing;
        expire_idle_locked(Clock::now(), closing);
        if (!closing.empty()) {
            lock.unlock();
            closing.clear();
            lock.lock();
        }
    }
}

}  // namespace detail

// make_shared gives the state the shared ownership that shared_from_this in hand_out needs; if the
// first open fails, the state and its reaper are dropped here.
Result<Pool> Pool::connect(std::string path, PoolOptions options) {
    auto state = std::make_shared<detail::PoolState>(std::move(path), std::move(options));
    if (auto opened = state->open_first(); !opened) return fail(std::move(opened).error());
    return Pool(std::move(state));
}

Result<PooledConnection> Pool::acquire() const { return state_->acquire(); }

// The pooled connection moves into the transaction, which returns it to the pool when the
// transaction is destroyed.
Result<Transaction> Pool::begin(TransactionBehavior behavior) const {
    auto connection = acquire();
    if (!connection) return fail(std::move(connection).error());
    return Transaction::begin(std::move(*connection), behavior);
}

PoolStatus Pool::status() const { return state_->status(); }
void Pool::close() const { state_->close(); }
bool Pool::is_closed() const { return state_->is_closed(); }
const std::string& Pool::path() const { return state_->path; }
const PoolOptions& Pool::options() const { return state_->options; }

Result<std::uint64_t> Pool::run_execute(std::string_view sql, std::span<const Param> params) const {
    auto connection = acquire();
    if (!connection) return fail(std::move(connection).error());
    return connection->run_execute(sql, params);
}

Result<std::vector<Row>> Pool::run_fetch(std::string_view sql, std::span<const Param> params,
                                         std::size_t limit) const {
    auto connection = acquire();
    if (!connection) return fail(std::move(connection).error());
    return connection->run_fetch(sql, params, limit);
}

Status Pool::run_batch(std::string_view sql) const {
    auto connection = acquire();
    if (!connection) return fail(std::move(connection).error());
    return connection->run_batch(sql);
}

}  // namespace velmaris::database::sql

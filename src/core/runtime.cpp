#include "core/runtime.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "core/log.hpp"

namespace velmaris::core {
namespace detail {

constexpr std::string_view kTarget = "app_lib::runtime";
using Clock = std::chrono::steady_clock;

void log_task_exception(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::error(kTarget, "Background task failed: {}", e.what());
    } catch (...) {
        log::error(kTarget, "Background task failed: unknown exception");
    }
}

struct RuntimePools {
    RuntimePools(std::size_t workers, std::size_t blocking)
        : worker_pool(std::max<std::size_t>(workers, 1)),
          blocking_pool(std::max<std::size_t>(blocking, 1)) {}
    boost::asio::thread_pool worker_pool;
    boost::asio::thread_pool blocking_pool;
};

struct ArmedTimer {
    Clock::time_point deadline;
    std::unique_ptr<boost::asio::steady_timer> timer;
};

// Everything the pools' handlers and the timer handles touch; shared so that
// it outlives the Runtime for handles and handlers still around.
struct RuntimeState {
    mutable std::mutex mutex;
    std::condition_variable changed;  // pending reached zero or a timer went away
    std::size_t pending = 0;          // tasks queued or running
    std::map<std::uint64_t, ArmedTimer> timers;
    std::uint64_t next_timer_id = 1;
    bool stopped = false;

    // Caller holds `mutex`.
    bool idle_through(Clock::time_point until) const {
        if (pending != 0) return false;
        return std::all_of(timers.begin(), timers.end(),
                           [&](const auto& entry) { return entry.second.deadline > until; });
    }

    void task_finished() {
        std::lock_guard lock(mutex);
        if (pending > 0 && --pending == 0) changed.notify_all();
    }
};

// The runtime and pool whose task the current thread runs, if any.
struct CurrentPool {
    const RuntimeState* runtime = nullptr;
    bool workers = false;
};
thread_local CurrentPool t_current;

// Runs the task and destroys it (with what it captured) before the task
// stops counting as pending, so wait_idle() never returns ahead of that.
void run_guarded(Task& task) {
    try {
        task();
    } catch (...) {
        log_task_exception(std::current_exception());
    }
    task = nullptr;
}

// Marks the current thread as one of `state`'s pools while a task runs on it.
class PoolScope {
public:
    PoolScope(const RuntimeState* state, bool workers) : previous_(t_current) {
        t_current = {state, workers};
    }
    ~PoolScope() { t_current = previous_; }
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

private:
    CurrentPool previous_;
};

}  // namespace detail

using detail::Clock;
using detail::RuntimeState;

std::size_t default_worker_threads() {
    return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

bool TimerHandle::cancel() {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    // Destroying the timer aborts its wait; the handler then finds no entry.
    if (state->timers.erase(id_) == 0) return false;
    state->changed.notify_all();
    return true;
}

bool TimerHandle::pending() const {
    auto state = state_.lock();
    if (!state) return false;
    std::lock_guard lock(state->mutex);
    return state->timers.contains(id_);
}

Runtime::Runtime(RuntimeOptions options)
    : state_(std::make_shared<RuntimeState>()),
      pools_(std::make_unique<detail::RuntimePools>(options.worker_threads, options.blocking_threads)) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::enqueue(bool blocking, Task task) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->stopped) {
            ++state_->pending;
            auto& pool = blocking ? pools_->blocking_pool : pools_->worker_pool;
            // Posted under the lock so that shutdown() never destroys a pool
            // that is being posted to.
            boost::asio::post(pool, [state = state_, blocking, task = std::move(task)]() mutable {
                {
                    detail::PoolScope scope(state.get(), !blocking);
                    detail::run_guarded(task);
                }
                state->task_finished();
            });
            return;
        }
    }
    log::debug(detail::kTarget, "Runtime is shut down; task dropped");
}

void Runtime::spawn(Task task) { enqueue(false, std::move(task)); }

void Runtime::spawn_blocking(Task task) { enqueue(true, std::move(task)); }

TimerHandle Runtime::spawn_after(std::chrono::milliseconds delay, Task task) {
    std::unique_lock lock(state_->mutex);
    if (state_->stopped) {
        lock.unlock();
        log::debug(detail::kTarget, "Runtime is shut down; timer dropped");
        return {};
    }
    const std::uint64_t id = state_->next_timer_id++;
    const auto deadline = Clock::now() + delay;
    auto timer = std::make_unique<boost::asio::steady_timer>(pools_->worker_pool, deadline);
    timer->async_wait([state = state_, id, task = std::move(task)](boost::system::error_code) mutable {
        {
            std::lock_guard lock(state->mutex);
            auto found = state->timers.find(id);
            // Gone: cancelled, or the runtime shut down.
            if (found == state->timers.end()) return;
            // The task counts as pending before its timer stops counting, so
            // wait_idle() never sees a gap between the two.
            ++state->pending;
            state->timers.erase(found);
        }
        {
            detail::PoolScope scope(state.get(), true);
            detail::run_guarded(task);
        }
        state->task_finished();
    });
    state_->timers.emplace(id, detail::ArmedTimer{deadline, std::move(timer)});
    return TimerHandle(state_, id);
}

bool Runtime::in_worker_thread() const {
    return detail::t_current.runtime == state_.get() && detail::t_current.workers;
}

bool Runtime::wait_idle(std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_until(lock, until, [&] { return state_->idle_through(until); });
}

void Runtime::shutdown() {
    std::map<std::uint64_t, detail::ArmedTimer> timers;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopped) return;
        state_->stopped = true;
        timers.swap(state_->timers);
    }
    timers.clear();  // aborts every wait before the pools go away
    pools_->worker_pool.stop();
    pools_->blocking_pool.stop();
    if (detail::t_current.runtime == state_.get()) {
        // Joining from inside would wait for ourselves; the threads end once
        // the current task returns.
        log::error(detail::kTarget, "Runtime shut down from one of its own tasks; threads not joined");
        return;
    }
    pools_->worker_pool.join();
    pools_->blocking_pool.join();
    // Destroys the queued handlers: their promises break, so block_on()
    // callers wake up and run their work inline.
    pools_.reset();
    std::lock_guard lock(state_->mutex);
    state_->pending = 0;
    state_->changed.notify_all();
}

bool Runtime::is_shut_down() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
}

namespace {
// Touches the log facility before the runtime exists, so that the facility is
// destroyed after the runtime's threads are joined at exit.
struct LogFacilityFirst {
    LogFacilityFirst() { log::remove_sink(nullptr); }
};
struct GlobalRuntime : LogFacilityFirst {
    Runtime instance;
};
}  // namespace

Runtime& runtime() {
    static GlobalRuntime global;
    return global.instance;
}

}  // namespace velmaris::core

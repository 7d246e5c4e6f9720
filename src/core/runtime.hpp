// The asynchronous runtime: a worker pool for tasks and timers, and a
// separate blocking pool for jobs that hold a thread for long (device
// recovery, long file work). One process-wide runtime is reachable through
// runtime(); tests may build a private one.
//
// Tasks are plain callables. An exception that escapes a task is caught and
// logged (target "app_lib::runtime"); it never ends the process. A task that
// was handed out through submit() or block_on() also passes its exception on
// to whoever takes the result, as a direct call would.
//
// Thread-safety: every member may be called from any thread, including from
// inside a task, except the destructor and shutdown(), which must not run on
// one of the runtime's own threads (they join them).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/channel.hpp"
#include "core/one_shot_gate.hpp"

namespace velmaris::core {

using Task = std::move_only_function<void()>;

namespace detail {
struct RuntimeState;
struct RuntimePools;
void log_task_exception(std::exception_ptr error);

// Runs `f` and stores its value, or the exception it threw, in `promise`.
template <class R, class F>
void fulfil(std::promise<R>& promise, F& f) {
    try {
        if constexpr (std::is_void_v<R>) {
            f();
            promise.set_value();
        } else {
            promise.set_value(f());
        }
    } catch (...) {
        log_task_exception(std::current_exception());
        promise.set_exception(std::current_exception());
    }
}
}  // namespace detail

// Worker threads never fall below four: file dialogs and pool acquisitions
// block a worker for long, even on a two-core machine.
std::size_t default_worker_threads();

struct RuntimeOptions {
    std::size_t worker_threads = default_worker_threads();
    std::size_t blocking_threads = 8;
};

// Refers to a task given to spawn_after(). Copies refer to the same task.
// A default-built handle refers to nothing.
class TimerHandle {
public:
    TimerHandle() = default;
    // True when this call kept the task from running; false when it already
    // ran, was cancelled before or the runtime shut down.
    bool cancel();
    // True while the task waits for its time.
    bool pending() const;

private:
    friend class Runtime;
    TimerHandle(std::weak_ptr<detail::RuntimeState> state, std::uint64_t id)
        : state_(std::move(state)), id_(id) {}
    std::weak_ptr<detail::RuntimeState> state_;
    std::uint64_t id_ = 0;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    // Same as shutdown().
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Queues a task on the worker pool. Dropped after shutdown().
    void spawn(Task task);
    // Queues a job on the blocking pool. Dropped after shutdown().
    void spawn_blocking(Task task);
    // Runs the task on the worker pool once the delay has passed.
    TimerHandle spawn_after(std::chrono::milliseconds delay, Task task);

    // Like spawn() / spawn_blocking(), with the task's value (or exception)
    // in the future. A task dropped by shutdown() leaves a broken promise.
    template <class F>
    auto submit(F f) -> std::future<std::invoke_result_t<F&>> {
        return submit_to(&Runtime::spawn, std::move(f));
    }
    template <class F>
    auto submit_blocking(F f) -> std::future<std::invoke_result_t<F&>> {
        return submit_to(&Runtime::spawn_blocking, std::move(f));
    }

    // Runs `f` on the worker pool and waits for its value. Must not be called
    // from a worker of this runtime, where waiting could deadlock the pool:
    // there (and after shutdown, or when shutdown drops the queued task) `f`
    // runs inline on the calling thread instead.
    template <class F>
    auto block_on(F f) -> std::invoke_result_t<F&>;

    // True on a worker-pool thread of this runtime, inside a task.
    bool in_worker_thread() const;

    // For tests: true once no task is queued or running and no timer is due
    // within the time-out; false when the time-out passes first. Timers due
    // later (a scheduler that wakes every minute) do not count. Must be
    // called from outside the runtime.
    bool wait_idle(std::chrono::milliseconds timeout);

    // Cancels every timer, drops queued work, waits for running tasks to end
    // and joins the threads. Later spawns are dropped. Idempotent.
    void shutdown();
    bool is_shut_down() const;

private:
    template <class F>
    auto submit_to(void (Runtime::*enqueue)(Task), F f) -> std::future<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        std::promise<R> promise;
        auto future = promise.get_future();
        (this->*enqueue)([promise = std::move(promise), f = std::move(f)]() mutable {
            detail::fulfil(promise, f);
        });
        return future;
    }

    void enqueue(bool blocking, Task task);

    std::shared_ptr<detail::RuntimeState> state_;
    std::unique_ptr<detail::RuntimePools> pools_;
};

template <class F>
auto Runtime::block_on(F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (in_worker_thread() || is_shut_down()) return f();
    // Shared so that `f` is still here to run inline when a shutdown drops
    // the queued task; `taken` makes sure it runs exactly once.
    struct Job {
        explicit Job(F fn) : f(std::move(fn)) {}
        F f;
        std::atomic<bool> taken{false};
    };
    auto job = std::make_shared<Job>(std::move(f));
    std::promise<R> promise;
    auto future = promise.get_future();
    spawn([job, promise = std::move(promise)]() mutable {
        if (!job->taken.exchange(true)) detail::fulfil(promise, job->f);
    });
    future.wait();
    if (!job->taken.exchange(true)) return job->f();
    return future.get();
}

// The process-wide runtime, created on first use and shut down at exit.
Runtime& runtime();

}  // namespace velmaris::core

/*
 * Unit tests for the core Runtime, which runs work on a worker pool and a blocking pool, offers
 * block_on and delayed timers with cancellable handles, and can wait for idleness or shut down.
 * The tests also cover the process-wide instance and OneShotGate. A Latch helper lets a test park
 * tasks on workers and count how many have started, so concurrency can be asserted without races.
 * Every wait is bounded by kPatience, so a broken runtime fails a test instead of hanging the
 * suite.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/runtime.hpp"
#include "support/log_capture.hpp"

namespace velmaris::core {
namespace {
using namespace std::chrono_literals;
// Upper bound for every wait in these tests; it only matters when something is broken, so it is
// long enough not to flake on slow machines.
constexpr auto kPatience = 10s;

// Counts arrivals and lets a test hold tasks until it releases them.
class Latch {
public:
    // notify_all rather than notify_one because arrivals and releases share one condition
    // variable, and a single wake could reach a thread whose predicate is still false.
    void arrive() {
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    // Returns false if fewer than count tasks arrived within kPatience, so a test can EXPECT on
    // the result instead of blocking forever.
    bool wait_for_arrivals(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= count; });
    }
    // released_ stays true, so a task that reaches hold after the release returns at once.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Gives up after kPatience even without a release, so a failed test still lets the runtime
    // drain; the result is ignored.
    void hold() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return released_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool released_ = false;
};

// Each task blocks in hold after arriving, so all four arrivals can only be seen if at least four
// tasks run at the same time; that is why the default worker count is checked first.
TEST(Runtime, RunsAtLeastFourWorkersAtOnce) {
    ASSERT_GE(default_worker_threads(), 4u);
    Runtime rt;
    Latch latch;
    for (int i = 0; i < 4; ++i) rt.spawn([&] {
        latch.arrive();
        latch.hold();
    });
    EXPECT_TRUE(latch.wait_for_arrivals(4));
    latch.release();
    EXPECT_TRUE(rt.wait_idle(kPatience));
}

TEST(Runtime, SubmitGivesTheValueFromTheRightPool) {
    Runtime rt({.worker_threads = 2, .blocking_threads = 2});
    // in_worker_thread tells the pools apart: true inside submit, false inside submit_blocking and
    // on the test thread.
    auto on_worker = rt.submit([&] { return rt.in_worker_thread(); });
    auto on_blocking = rt.submit_blocking([&] { return rt.in_worker_thread(); });
    auto value = rt.submit([] { return std::string("done"); });
    EXPECT_TRUE(on_worker.get());
    EXPECT_FALSE(on_blocking.get());
    EXPECT_EQ(value.get(), "done");
    EXPECT_FALSE(rt.in_worker_thread());
}

// Exceptions from spawn and spawn_blocking have no receiver and surface only as log lines; submit
// hands its exception to the future and still logs it. The thrown int shows up as an unknown
// exception.
TEST(Runtime, AnEscapingExceptionIsLoggedAndTheRuntimeGoesOn) {
    testing::LogCapture logs;
    Runtime rt({.worker_threads = 1, .blocking_threads = 1});
    rt.spawn([] { throw std::runtime_error("disk on fire"); });
    rt.spawn_blocking([] { throw 42; });
    auto failed = rt.submit([]() -> int { throw std::logic_error("bad input"); });
    EXPECT_THROW(failed.get(), std::logic_error);
    EXPECT_TRUE(rt.wait_idle(kPatience));
    // The single worker still takes new work after three failures.
    EXPECT_EQ(rt.submit([] { return 7; }).get(), 7);
    const auto messages = logs.messages_of("app_lib::runtime");
    // A multiset because the two pools run concurrently, so log order is not fixed, yet each
    // message must appear exactly once.
    const std::multiset<std::string> got(messages.begin(), messages.end());
    EXPECT_EQ(got, (std::multiset<std::string>{"Background task failed: disk on fire",
                                               "Background task failed: unknown exception",
                                               "Background task failed: bad input"}));
}

TEST(Runtime, BlockOnWaitsForTheValue) {
    Runtime rt;
    const auto caller = std::this_thread::get_id();
    // block_on returns the task's value to the caller but runs the task on another thread.
    auto [value, thread] = rt.block_on([] { return std::pair(5, std::this_thread::get_id()); });
    EXPECT_EQ(value, 5);
    EXPECT_NE(thread, caller);
}

// With one worker busy running the outer task, the pool could never serve the inner block_on, so
// it is expected to run the task inline on the same thread.
TEST(Runtime, BlockOnFromItsOwnWorkerRunsInlineInsteadOfDeadlocking) {
    Runtime rt({.worker_threads = 1, .blocking_threads = 1});
    auto nested = rt.submit([&] {
        const auto outer = std::this_thread::get_id();
        return rt.block_on([&] { return std::this_thread::get_id() == outer; });
    });
    // Bounded wait, so a deadlock fails the test rather than hanging it.
    ASSERT_EQ(nested.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(nested.get());
}

TEST(Runtime, TimerRunsItsTaskOnAWorker) {
    Runtime rt;
    std::promise<bool> ran;
    auto result = ran.get_future();
    auto handle = rt.spawn_after(20ms, [&] { ran.set_value(rt.in_worker_thread()); });
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    EXPECT_TRUE(result.get());
    EXPECT_TRUE(rt.wait_idle(kPatience));
    // A handle whose timer has already fired is no longer pending and cannot be cancelled.
    EXPECT_FALSE(handle.pending());
    EXPECT_FALSE(handle.cancel());
}

TEST(Runtime, CancelledTimerNeverRuns) {
    Runtime rt;
    std::atomic<bool> ran{false};
    auto handle = rt.spawn_after(50ms, [&] { ran = true; });
    // Copies share one timer: a cancel through one is seen by the other, and a second cancel
    // returns false.
    auto copy = handle;
    EXPECT_TRUE(copy.pending());
    EXPECT_TRUE(handle.cancel());
    EXPECT_FALSE(copy.cancel());
    EXPECT_FALSE(copy.pending());
    // A timer of the same delay set later has run by the time wait_idle ends.
    std::atomic<bool> later{false};
    rt.spawn_after(50ms, [&] { later = true; });
    EXPECT_TRUE(rt.wait_idle(kPatience));
    EXPECT_TRUE(later);
    EXPECT_FALSE(ran);
    // A default-constructed handle has no timer, so cancel reports false.
    EXPECT_FALSE(TimerHandle().cancel());
}

TEST(Runtime, WaitIdleWaitsForRunningWorkAndDueTimersOnly) {
    Runtime rt;
    Latch latch;
    rt.spawn([&] { latch.hold(); });
    // wait_idle returns false when running work outlives the time-out.
    EXPECT_FALSE(rt.wait_idle(50ms));
    latch.release();
    EXPECT_TRUE(rt.wait_idle(kPatience));

    // A scheduler that wakes every minute does not keep the runtime busy...
    auto minute = rt.spawn_after(60s, [] {});
    EXPECT_TRUE(rt.wait_idle(1s));
    // ...but a timer due within the time-out is waited for.
    std::atomic<bool> soon{false};
    rt.spawn_after(100ms, [&] { soon = true; });
    EXPECT_TRUE(rt.wait_idle(kPatience));
    EXPECT_TRUE(soon);
    // wait_idle neither fired nor cancelled the far timer.
    EXPECT_TRUE(minute.pending());
}

TEST(Runtime, ShutdownCancelsTimersAndDropsLaterWork) {
    Runtime rt;
    std::atomic<int> ran{0};
    auto timer = rt.spawn_after(1h, [&] { ++ran; });
    rt.shutdown();
    // A second shutdown is accepted.
    rt.shutdown();
    EXPECT_TRUE(rt.is_shut_down());
    EXPECT_FALSE(timer.pending());
    EXPECT_FALSE(timer.cancel());
    // After shutdown, spawn drops its task, spawn_after returns a handle that is not pending, and
    // submit gives a broken future whose get throws future_error.
    rt.spawn([&] { ++ran; });
    EXPECT_FALSE(rt.spawn_after(1ms, [&] { ++ran; }).pending());
    auto dropped = rt.submit([] { return 1; });
    EXPECT_THROW(dropped.get(), std::future_error);
    // block_on still returns its value after shutdown.
    EXPECT_EQ(rt.block_on([] { return 3; }), 3);
    EXPECT_TRUE(rt.wait_idle(1s));
    EXPECT_EQ(ran, 0);
}

// The only worker is busy when block_on is called from an outside thread; shutdown must drop the
// queued spawn and let block_on finish by running its task on the calling thread.
TEST(Runtime, ShutdownDropsQueuedWorkAndWakesBlockOn) {
    auto rt = std::make_unique<Runtime>(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
    Latch busy;
    rt->spawn([&] {
        busy.arrive();
        // Keep the only worker until shutdown has stopped the pool.
        while (!rt->is_shut_down()) std::this_thread::sleep_for(1ms);
        // Keeps the worker past shutdown, so the queued task cannot be picked up before shutdown
        // drops it.
        std::this_thread::sleep_for(200ms);
    });
    ASSERT_TRUE(busy.wait_for_arrivals(1));
    std::atomic<bool> queued_ran{false};
    rt->spawn([&] { queued_ran = true; });

    std::promise<std::pair<int, bool>> waited;
    auto waited_result = waited.get_future();
    std::thread caller([&] {
        const auto me = std::this_thread::get_id();
        std::pair<int, bool> got;
        got.first = rt->block_on([&] {
            got.second = std::this_thread::get_id() == me;
            return 9;
        });
        waited.set_value(got);
    });
    // Give block_on time to queue its task behind the busy worker.
    std::this_thread::sleep_for(50ms);
    rt->shutdown();
    ASSERT_EQ(waited_result.wait_for(kPatience), std::future_status::ready);
    caller.join();
    const auto [value, inline_run] = waited_result.get();
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(inline_run);
    EXPECT_FALSE(queued_ran);
    // The runtime is destroyed only after the caller thread is joined, so every lambda that reads
    // rt still finds it.
    rt.reset();
}

TEST(Runtime, ProcessWideRuntimeIsOneInstance) {
    // runtime() returns the same object on each call, and that object accepts work.
    EXPECT_EQ(&runtime(), &runtime());
    EXPECT_EQ(runtime().submit([] { return 11; }).get(), 11);
}

TEST(OneShotGate, OpensOnceAndWakesEveryWaiter) {
    OneShotGate gate;
    EXPECT_FALSE(gate.is_open());
    EXPECT_FALSE(gate.wait_for(10ms));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) waiters.emplace_back([&] {
        gate.wait();
        ++woken;
    });
    // open returns true only the first time, and one open wakes all three waiting threads.
    EXPECT_TRUE(gate.open());
    EXPECT_FALSE(gate.open());
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
    // A wait that starts after the opening returns at once.
    EXPECT_TRUE(gate.is_open());
    EXPECT_TRUE(gate.wait_for(0ms));
    gate.wait();
}

}  // namespace
}  // namespace velmaris::core

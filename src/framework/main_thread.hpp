// The main thread owns every window, tray, menu and dialog call. Other threads
// hand work to it through post().
//
// A thread that waits for the main thread (run_on_main, wait_on_main) is
// released once the main loop has ended: the loop's owner calls
// close_waits(), which gives every pending wait its "cancelled" answer, and
// waits begun later get that answer at once. So the program always exits,
// even with a file chooser open or a window call queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <variant>

#include "core/result.hpp"

namespace velmaris::framework {

class MainThread {
public:
    using WaitId = std::uint64_t;

    virtual ~MainThread() = default;
    // Runs `task` on the main thread, later; never blocks the caller.
    virtual void post(std::function<void()> task) = 0;
    virtual bool is_current() const = 0;

    // Called on the main thread when its loop has ended: runs every
    // registered cancel, and refuses registrations until open_waits().
    void close_waits();
    // For a loop that runs again.
    void open_waits();
    // Keeps `cancel` until remove_wait(); nothing when the waits are closed.
    std::optional<WaitId> add_wait(std::function<void()> cancel);
    void remove_wait(WaitId id);

private:
    std::mutex waits_mutex_;
    bool waits_closed_ = false;
    std::map<WaitId, std::function<void()>> waits_;
    WaitId next_wait_ = 1;
};

// The one answer a waiting thread gets: the main thread's, or the cancelled
// one when the loop ended first. Settling again does nothing.
template <class T>
class PendingAnswer {
public:
    std::future<T> future() { return promise_.get_future(); }
    void settle(T value) {
        if (!settled_.exchange(true)) promise_.set_value(std::move(value));
    }
    void fail(std::exception_ptr error) {
        if (!settled_.exchange(true)) promise_.set_exception(std::move(error));
    }
    bool settled() const { return settled_.load(); }

private:
    std::promise<T> promise_;
    std::atomic<bool> settled_{false};
};

// Posts `start` to the main thread and waits until it (or anything it hands
// the answer to, such as a dialog's response) settles the answer; answers
// `cancelled` when the main loop ends first. `start` never runs once the
// answer is settled.
template <class T>
T wait_on_main(MainThread& main, T cancelled, std::function<void(std::shared_ptr<PendingAnswer<T>>)> start) {
    auto answer = std::make_shared<PendingAnswer<T>>();
    auto future = answer->future();
    const auto id = main.add_wait([answer, cancelled] { answer->settle(cancelled); });
    if (!id) return cancelled;
    struct Unregister {
        MainThread& main;
        MainThread::WaitId id;
        ~Unregister() { main.remove_wait(id); }
    } unregister{main, *id};
    main.post([answer, start = std::move(start)] {
        if (answer->settled()) return;
        try {
            start(answer);
        } catch (...) {
            answer->fail(std::current_exception());
        }
    });
    return future.get();
}

namespace detail {
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<core::Result<T>> : std::true_type {};
}  // namespace detail

// What a call that the ended main loop never ran answers.
template <class R>
R cancelled_answer() {
    if constexpr (detail::is_result<R>::value)
        return core::fail("The application is shutting down", core::ErrorKind::Cancelled);
    else if constexpr (detail::is_optional<R>::value)
        return std::nullopt;
    else if constexpr (detail::is_shared_ptr<R>::value)
        return nullptr;
    else
        static_assert(detail::is_result<R>::value, "run_on_main needs a result that can say 'cancelled'");
}

// Runs `f` on the main thread and waits for its value; inline when already
// there. Never call it from work that the main thread itself waits for.
template <class F>
auto run_on_main(MainThread& main, F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (main.is_current()) return f();
    if constexpr (std::is_void_v<R>) {
        wait_on_main<std::monostate>(main, {}, [&f](std::shared_ptr<PendingAnswer<std::monostate>> answer) {
            f();
            answer->settle({});
        });
    } else {
        return wait_on_main<R>(main, cancelled_answer<R>(),
                               [&f](std::shared_ptr<PendingAnswer<R>> answer) { answer->settle(f()); });
    }
}

}  // namespace velmaris::framework

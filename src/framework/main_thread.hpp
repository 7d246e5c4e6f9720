// The main thread owns every window, tray, menu and dialog call. Other threads
// hand work to it through post().
#pragma once

#include <functional>
#include <future>
#include <type_traits>

namespace velmaris::framework {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Runs `task` on the main thread, later; never blocks the caller.
    virtual void post(std::function<void()> task) = 0;
    virtual bool is_current() const = 0;
};

// Runs `f` on the main thread and waits for its value; inline when already
// there. Never call it from work that the main thread itself waits for.
template <class F>
auto run_on_main(MainThread& main, F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (main.is_current()) return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    main.post([promise, f = std::move(f)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                f();
                promise->set_value();
            } else {
                promise->set_value(f());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future.get();
}

}  // namespace velmaris::framework

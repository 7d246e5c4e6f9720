// The GTK main thread: the thread that built the backend. post() queues the
// task on the default GLib main context, in order, at default priority.
#pragma once

#include <thread>

#include "core/result.hpp"
#include "framework/main_thread.hpp"

namespace velmaris::framework::gtk {

class GtkMainThread final : public MainThread {
public:
    // Must be built on the thread that runs the GTK main loop.
    GtkMainThread() : owner_(std::this_thread::get_id()) {}

    void post(std::function<void()> task) override;
    bool is_current() const override { return std::this_thread::get_id() == owner_; }

private:
    const std::thread::id owner_;
};

// Runs `action` at once on the main thread, or queues it from any other
// thread; the queued form answers ok at once (its failure is only logged).
core::Status run_or_post(MainThread& main, std::function<core::Status()> action);

}  // namespace velmaris::framework::gtk

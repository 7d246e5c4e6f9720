/*
 * Queues tasks onto the GLib default main context, each boxed on the heap with a destroy notify,
 * and runs window requests at once when the caller is already on the main thread.
 */
#include "framework/gtk/main_thread.hpp"

#include <glib.h>

#include <exception>

#include "core/log.hpp"

namespace velmaris::framework::gtk {
namespace {

constexpr const char* kLogTarget = "app_lib::gtk";

gboolean run_task(gpointer data) {
    auto* task = static_cast<std::function<void()>*>(data);
    // Exceptions are caught and logged so that a throwing task cannot unwind into the GLib loop.
    try {
        (*task)();
    } catch (const std::exception& e) {
        core::log::error(kLogTarget, "A main-thread task failed: {}", e.what());
    } catch (...) {
        core::log::error(kLogTarget, "A main-thread task failed");
    }
    return G_SOURCE_REMOVE;
}

// Called when the idle source is destroyed, whether the task ran or the source was removed unrun,
// so each box is freed once.
void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void GtkMainThread::post(std::function<void()> task) {
    // run_task returns G_SOURCE_REMOVE, so each posted task runs at most once.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

core::Status run_or_post(MainThread& main, std::function<core::Status()> action) {
    if (main.is_current()) return action();
    main.post([action = std::move(action)] {
        if (auto status = action(); !status)
            core::log::warn(kLogTarget, "A window request failed: {}", status.error().message);
    });
    return core::ok();
}

}  // namespace velmaris::framework::gtk

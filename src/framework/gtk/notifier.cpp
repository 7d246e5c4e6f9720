/*
 * Shows desktop notifications through libnotify. The library is started on the first show call and
 * shut down in the destructor only if that start succeeded. One mutex guards both the start and
 * each show.
 */
#include "framework/gtk/notifier.hpp"

#include <fmt/format.h>
#include <libnotify/notify.h>

namespace velmaris::framework::gtk {

LibnotifyNotifier::LibnotifyNotifier(std::string application_name) : application_name_(std::move(application_name)) {}

LibnotifyNotifier::~LibnotifyNotifier() {
    std::lock_guard lock(mutex_);
    if (initialised_) notify_uninit();
}

core::Status LibnotifyNotifier::show(const std::string& title, const std::string& body) {
    std::lock_guard lock(mutex_);
    if (!initialised_) {
        // A failed start leaves initialised_ false, so the next call tries to start again.
        if (!notify_init(application_name_.c_str()))
            return core::fail("Failed to show notification: libnotify did not start");
        initialised_ = true;
    }
    NotifyNotification* notification = notify_notification_new(title.c_str(), body.c_str(), nullptr);
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (shown) return core::ok();
    // The message is copied into a string before g_clear_error frees the error it points into.
    const std::string reason = error ? error->message : "unknown error";
    g_clear_error(&error);
    return core::fail(fmt::format("Failed to show notification: {}", reason), core::ErrorKind::Retryable);
}

}  // namespace velmaris::framework::gtk

// The only code that talks to the desktop's notification facility
// (framework::Notifier: libnotify in the program, a recording stand-in in
// tests). Only title and body reach the desktop. Log target
// app_lib::notifications::system.
#pragma once

#include "core/result.hpp"
#include "framework/desktop.hpp"
#include "notifications/notification.hpp"

namespace velmaris::notifications {

class SystemNotifier {
public:
    explicit SystemNotifier(framework::Notifier& notifier) : notifier_(notifier) {}

    // Errors: "Failed to show notification: " and the facility's cause.
    core::Status show_system_notification(const Notification& notification) const;
    // Linux desktops ask for no permission: always granted.
    bool request_permission() const;
    // The desktop's own do-not-disturb is not read: always false.
    bool is_system_dnd_active() const { return false; }
    // Shown notifications stay where the desktop put them; only logged.
    void clear_all() const;

private:
    framework::Notifier& notifier_;
};

}  // namespace velmaris::notifications

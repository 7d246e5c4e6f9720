/*
 * Passes a notification's title and body to the framework notifier and turns a failure into an
 * error with a fixed prefix, while permission requests and clearing only log.
 */
#include "notifications/system.hpp"

#include "core/log.hpp"

namespace velmaris::notifications {
namespace {

constexpr std::string_view kTarget = "app_lib::notifications::system";
constexpr std::string_view kShowPrefix = "Failed to show notification: ";

// The facility may word its failure with our own prefix already.
std::string_view cause_of(const core::Error& error) {
    // Removes at most one leading copy of the prefix. A cause that already starts with it
    // therefore gets the prefix exactly once in the returned error.
    std::string_view text = error.message;
    if (text.starts_with(kShowPrefix)) text.remove_prefix(kShowPrefix.size());
    return text;
}

}  // namespace

core::Status SystemNotifier::show_system_notification(const Notification& notification) const {
    core::log::info(kTarget, "Attempting to show notification: {}", notification.title);
    core::log::info(kTarget, "Showing desktop notification '{}'", notification.title);
    if (auto shown = notifier_.show(notification.title, notification.body); !shown) {
        const auto cause = cause_of(shown.error());
        core::log::error(kTarget, "Desktop notification failed: {}", cause);
        // For example, a facility error "no daemon" becomes "Failed to show notification: no
        // daemon".
        return core::fail(fmt::format("{}{}", kShowPrefix, cause));
    }
    core::log::info(kTarget, "Desktop notification shown: {}", notification.title);
    return core::ok();
}

bool SystemNotifier::request_permission() const {
    core::log::info(kTarget, "Requesting notification permission");
    core::log::info(kTarget, "Notification permission is granted automatically on this desktop");
    // Nothing is asked of the desktop; the answer is fixed.
    return true;
}

void SystemNotifier::clear_all() const { core::log::info(kTarget, "Clearing all notifications"); }

}  // namespace velmaris::notifications

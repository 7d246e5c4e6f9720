/*
 * Implements the notification history commands over the stored notification rows. Each handler
 * reads its arguments, fetches the database pool from the AppState managed as "state", makes one
 * NotificationRepository call, and turns a database error into a core error with a
 * command-specific prefix through worded. delete_all also emits "notification-stored" with an
 * unread count of zero. Seeding test data always fails.
 */
#include "notifications/history.hpp"

#include "database/repositories/notification.hpp"
#include "framework/app.hpp"
#include "state.hpp"

namespace velmaris::notifications {
namespace {

using database::repositories::NotificationRecord;
using database::repositories::NotificationRepository;
using framework::Invocation;

// Page size used when the caller omits "limit".
constexpr std::uint32_t kDefaultLimit = 50;

core::Result<database::sql::Pool> pool_of(Invocation& inv) {
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

// A database error becomes a core error with the prefix in front. For a void result an empty
// success is returned; otherwise the value is moved out.
template <class T>
core::Result<T> worded(database::sql::Result<T> result, std::string_view prefix) {
    if (!result) return core::fail(result.error().to_core().prefixed(prefix));
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*result);
}

core::Result<std::vector<NotificationRecord>> get_all(Invocation& inv) {
    // An absent argument takes the default; a present one of the wrong type fails. With no
    // arguments the list starts at offset 0 and returns up to 50 rows.
    const auto limit = VEL_TRY(inv.optional_arg<std::uint32_t>("limit")).value_or(kDefaultLimit);
    const auto offset = VEL_TRY(inv.optional_arg<std::uint32_t>("offset")).value_or(0);
    const auto pool = VEL_TRY(pool_of(inv));
    return worded(NotificationRepository::list(pool, limit, offset), "Failed to get notifications: ");
}

core::Result<std::int64_t> get_unread_count(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    return worded(NotificationRepository::count_unread(pool), "Failed to get unread count: ");
}

core::Status mark_read(Invocation& inv) {
    const auto id = VEL_TRY(inv.arg<std::string>("id"));
    const auto pool = VEL_TRY(pool_of(inv));
    return worded(NotificationRepository::mark_read(pool, id), "Failed to mark notification read: ");
}

core::Status mark_all_read(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    return worded(NotificationRepository::mark_all_read(pool), "Failed to mark all notifications read: ");
}

core::Status remove(Invocation& inv) {
    const auto id = VEL_TRY(inv.arg<std::string>("id"));
    const auto pool = VEL_TRY(pool_of(inv));
    return worded(NotificationRepository::remove(pool, id), "Failed to delete notification: ");
}

core::Status delete_all(Invocation& inv) {
    const auto pool = VEL_TRY(pool_of(inv));
    VEL_TRY_STATUS(worded(NotificationRepository::delete_all(pool), "Failed to delete all notifications: "));
    // Zero is sent without counting again, since every row was just deleted, so listeners can
    // reset the unread badge.
    core::Json payload = core::Json::object();
    payload["unread_count"] = 0;
    (void)inv.events().emit("notification-stored", std::move(payload));
    return core::ok();
}

// Always fails, whatever the invocation holds.
core::Status seed_test_data(Invocation&) { return core::fail("Not available in release builds"); }

}  // namespace

core::Status attach_history_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("notifications_get_all", get_all));
    VEL_TRY_STATUS(registry.attach("notifications_get_unread_count", get_unread_count));
    VEL_TRY_STATUS(registry.attach("notifications_mark_read", mark_read));
    VEL_TRY_STATUS(registry.attach("notifications_mark_all_read", mark_all_read));
    VEL_TRY_STATUS(registry.attach("notifications_delete", remove));
    VEL_TRY_STATUS(registry.attach("notifications_delete_all", delete_all));
    VEL_TRY_STATUS(registry.attach("notifications_seed_test_data", seed_test_data));
    return core::ok();
}

}  // namespace velmaris::notifications

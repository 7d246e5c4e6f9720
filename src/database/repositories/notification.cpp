/*
 * Stores and reads the notification-centre rows through the access layer's pool. Each method runs
 * one statement with its values bound as parameters. The status-returning methods drop the
 * changed-row count through as_status; delete_older_than is the only one that hands that count
 * back.
 */
#include "database/repositories/notification.hpp"

#include "database/repositories/repository_support.hpp"

namespace velmaris::database::repositories {

sql::Status NotificationRepository::insert(const sql::Pool& pool, const NewNotification& notification) {
    return as_status(pool.execute(
        "INSERT INTO notifications (id, title, body, category, priority, action_url, metadata) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        notification.id, notification.title, notification.body, notification.category, notification.priority,
        notification.action_url, notification.metadata));
}

sql::Result<std::vector<NotificationRecord>> NotificationRepository::list(const sql::Pool& pool, std::int64_t limit,
                                                                         std::int64_t offset) {
    // LIMIT and OFFSET are bound as parameters. The rows are decoded by NotificationRecord's
    // RowColumns list, so every name in this SELECT must match that list.
    return decode_rows<NotificationRecord>(pool.fetch_all(
        "SELECT id, title, body, category, priority, is_read, delivered, action_url, metadata, created_at "
        "FROM notifications ORDER BY created_at DESC LIMIT ? OFFSET ?",
        limit, offset));
}

sql::Result<std::int64_t> NotificationRepository::count_unread(const sql::Pool& pool) {
    // COUNT(*) without GROUP BY gives exactly one row, so fetch_one is used and column 0 is read
    // by position.
    auto row = pool.fetch_one("SELECT COUNT(*) FROM notifications WHERE is_read = 0");
    if (!row) return sql::fail(std::move(row).error());
    return row->get<std::int64_t>(std::size_t{0});
}

sql::Status NotificationRepository::mark_read(const sql::Pool& pool, std::string_view id) {
    // An id that matches no row changes nothing and still succeeds, because as_status discards the
    // zero count.
    return as_status(pool.execute("UPDATE notifications SET is_read = 1 WHERE id = ?", id));
}

sql::Status NotificationRepository::mark_all_read(const sql::Pool& pool) {
    return as_status(pool.execute("UPDATE notifications SET is_read = 1 WHERE is_read = 0"));
}

sql::Status NotificationRepository::mark_delivered(const sql::Pool& pool, std::string_view id) {
    return as_status(pool.execute("UPDATE notifications SET delivered = 1 WHERE id = ?", id));
}

sql::Status NotificationRepository::remove(const sql::Pool& pool, std::string_view id) {
    return as_status(pool.execute("DELETE FROM notifications WHERE id = ?", id));
}

sql::Status NotificationRepository::delete_all(const sql::Pool& pool) {
    return as_status(pool.execute("DELETE FROM notifications"));
}

// The days are negated and joined as text, so days = 30 binds -30 and the modifier becomes '-30
// days'. The count returned is execute's changed-row count.
sql::Result<std::uint64_t> NotificationRepository::delete_older_than(const sql::Pool& pool, std::int64_t days) {
    // `created_at` holds the engine's "YYYY-MM-DD HH:MM:SS" form, which compares
    // as text with what datetime() gives; the index on it serves the range.
    return pool.execute("DELETE FROM notifications WHERE created_at < datetime('now', ? || ' days')", -days);
}

}  // namespace velmaris::database::repositories

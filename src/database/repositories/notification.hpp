// The notification history that the notification centre shows
// (`notifications`). Rows are stored unread and undelivered; nothing makes
// them unread or undelivered again. `created_at` is the engine's
// datetime('now') text. Stateless; errors are the access layer's, unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "database/repositories/row_record.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

// One row; its JSON keys are camelCase, absent values null.
struct NotificationRecord {
    std::string id;
    std::string title;
    std::string body;
    std::string category;
    std::string priority;
    bool is_read = false;
    bool delivered = false;
    std::optional<std::string> action_url;
    std::optional<std::string> metadata;  // JSON text chosen by the caller
    std::string created_at;
    friend bool operator==(const NotificationRecord&, const NotificationRecord&) = default;
};

struct NewNotification {
    std::string id;
    std::string title;
    std::string body;
    std::string category;
    std::string priority;
    std::optional<std::string> action_url;
    std::optional<std::string> metadata;
};

struct NotificationRepository {
    static sql::Status insert(const sql::Pool& pool, const NewNotification& notification);
    // Newest first.
    static sql::Result<std::vector<NotificationRecord>> list(const sql::Pool& pool, std::int64_t limit,
                                                             std::int64_t offset);
    static sql::Result<std::int64_t> count_unread(const sql::Pool& pool);
    static sql::Status mark_read(const sql::Pool& pool, std::string_view id);
    static sql::Status mark_all_read(const sql::Pool& pool);
    static sql::Status mark_delivered(const sql::Pool& pool, std::string_view id);
    static sql::Status remove(const sql::Pool& pool, std::string_view id);
    static sql::Status delete_all(const sql::Pool& pool);

    // Deletes the notifications created more than `days` days before now
    // (a row exactly at the cut-off stays); answers how many went.
    static sql::Result<std::uint64_t> delete_older_than(const sql::Pool& pool, std::int64_t days);
};

}  // namespace velmaris::database::repositories

template <>
struct velmaris::database::repositories::RowColumns<velmaris::database::repositories::NotificationRecord> {
    static auto columns() {
        using R = velmaris::database::repositories::NotificationRecord;
        return std::make_tuple(column("id", &R::id), column("title", &R::title), column("body", &R::body),
                               column("category", &R::category), column("priority", &R::priority),
                               column("is_read", &R::is_read), column("delivered", &R::delivered),
                               column("action_url", &R::action_url), column("metadata", &R::metadata),
                               column("created_at", &R::created_at));
    }
};

VEL_DESCRIBE_RECORD(velmaris::database::repositories::NotificationRecord, "NotificationRecord", required("id", &S::id),
                    required("title", &S::title), required("body", &S::body), required("category", &S::category),
                    required("priority", &S::priority), required("isRead", &S::is_read),
                    required("delivered", &S::delivered), optional("actionUrl", &S::action_url),
                    optional("metadata", &S::metadata), required("createdAt", &S::created_at));

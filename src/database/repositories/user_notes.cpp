/*
 * Reads and upserts the single notes row of a meeting in user_notes. save writes the document as
 * compact JSON text and stamps both time columns with the same time. On conflict it replaces only
 * content_json and updated_at.
 */
#include "database/repositories/user_notes.hpp"

#include "core/log.hpp"
#include "database/models.hpp"

namespace velmaris::database::repositories {

sql::Result<std::optional<UserNoteRecord>> UserNotesRepository::get_for_meeting(const sql::Pool& pool,
                                                                               std::string_view meeting_id) {
    return decode_optional_row<UserNoteRecord>(pool.fetch_optional(
        "SELECT id, meeting_id, content_json, created_at, updated_at FROM user_notes WHERE meeting_id = ?",
        meeting_id));
}

sql::Result<std::string> UserNotesRepository::save(const sql::Pool& pool, std::string_view meeting_id,
                                                   const core::Json& content) {
    // Formatted once as text, so the value written to the row and the value returned are the same
    // string.
    auto now = DateTimeUtc::now().to_sql_text();
    auto saved = pool.execute(
        "INSERT INTO user_notes (id, meeting_id, content_json, created_at, updated_at) "
        "VALUES (lower(hex(randomblob(16))), ?, ?, ?, ?) ON CONFLICT(meeting_id) DO UPDATE SET "
        "content_json = excluded.content_json, updated_at = excluded.updated_at",
        meeting_id, core::to_compact_text(content), now, now);
    if (!saved) return sql::fail(std::move(saved).error());
    core::log::info("app_lib::database::repositories::user_notes", "Saved user notes for meeting {}", meeting_id);
    // Answers the same time whether the row was inserted or updated.
    return now;
}

}  // namespace velmaris::database::repositories

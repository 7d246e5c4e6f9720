// The user's own notes of a meeting: one row per meeting of `user_notes`,
// the page's block-editor document as JSON text (the authoritative form;
// Markdown is derived from it). Stateless; errors are the access layer's.
// Log target: app_lib::database::repositories::user_notes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "database/repositories/row_record.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

// The stored texts unchanged; the time stamps are either the engine's
// default form or what save() wrote.
struct UserNoteRecord {
    std::string id;
    std::string meeting_id;
    std::string content_json;
    std::string created_at;
    std::string updated_at;
};

struct UserNotesRepository {
    static sql::Result<std::optional<UserNoteRecord>> get_for_meeting(const sql::Pool& pool,
                                                                      std::string_view meeting_id);
    // Stores the document (compact JSON). A new row gets a fresh random id;
    // an existing one keeps its id and creation time. Answers the update
    // time written (RFC 3339 text). A meeting without a row fails on the
    // foreign key.
    static sql::Result<std::string> save(const sql::Pool& pool, std::string_view meeting_id,
                                         const core::Json& content);
};

template <>
struct RowColumns<UserNoteRecord> {
    static auto columns() {
        using R = UserNoteRecord;
        return std::make_tuple(column("id", &R::id), column("meeting_id", &R::meeting_id),
                               column("content_json", &R::content_json), column("created_at", &R::created_at),
                               column("updated_at", &R::updated_at));
    }
};

}  // namespace velmaris::database::repositories

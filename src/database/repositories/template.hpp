// The `templates` table: built-in and custom meeting templates, each row
// holding its JSON document in `content` (stored as given, never parsed
// here; checking it and refusing to delete a built-in template are the
// template commands' business).
//
// Unlike the other repositories, every failure comes back as a short text
// for the user, and its cause goes to the error log here. Log target:
// app_lib::database::repositories::template.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/models.hpp"
#include "database/repositories/row_record.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

struct TemplateRecord {
    std::string id;
    std::string name;
    std::string description;
    std::string content;
    bool is_builtin = false;
    bool is_favorite = false;
    DateTimeUtc created_at;
    DateTimeUtc updated_at;
    friend bool operator==(const TemplateRecord&, const TemplateRecord&) = default;
};

struct TemplateRepository {
    // Favourites first, then built-in before custom, then newest first.
    // Fails with "Unable to load templates. Please restart the app.".
    static core::Result<std::vector<TemplateRecord>> list_all(const sql::Pool& pool);

    // Fails with "Template '{id}' not found" for a missing row, a failed query
    // or a row that does not decode (the cause is logged).
    static core::Result<TemplateRecord> get_template(const sql::Pool& pool, std::string_view id);

    // Fails with "Unable to check template. Please try again.".
    static core::Result<bool> exists(const sql::Pool& pool, std::string_view id);

    // Inserts the row (not a favourite, both time stamps now) and answers it
    // as read back. Fails with "UNIQUE constraint failed: template '{id}'
    // already exists" or "Unable to create template. Please try again.".
    static core::Result<TemplateRecord> create_template(const sql::Pool& pool, std::string_view id,
                                                        std::string_view name, std::string_view description,
                                                        std::string_view content, bool is_builtin);

    // Sets name, description, content and updated_at; keeps is_builtin,
    // is_favorite and created_at. Fails with "Template '{id}' not found" when
    // no row changed, or "Unable to update template. Please try again.".
    static core::Result<TemplateRecord> update_template(const sql::Pool& pool, std::string_view id,
                                                        std::string_view name, std::string_view description,
                                                        std::string_view content);

    // Fails with "Template '{id}' not found" or "Unable to delete template. Please try again.".
    static core::Status delete_template(const sql::Pool& pool, std::string_view id);

    // Leaves updated_at as it is. Fails with "Template '{id}' not found" or
    // "Unable to update favorite status. Please try again.".
    static core::Status set_favorite(const sql::Pool& pool, std::string_view id, bool is_favorite);
};

template <>
struct RowColumns<TemplateRecord> {
    static auto columns() {
        using R = TemplateRecord;
        return std::make_tuple(column("id", &R::id), column("name", &R::name), column("description", &R::description),
                               column("content", &R::content), column("is_builtin", &R::is_builtin),
                               column("is_favorite", &R::is_favorite), column("created_at", &R::created_at),
                               column("updated_at", &R::updated_at));
    }
};

}  // namespace velmaris::database::repositories

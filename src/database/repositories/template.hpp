// The `templates` table: built-in and custom meeting templates, each row
// holding its JSON document in `content`.
#pragma once

#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/models.hpp"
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
};

// Log target of the repository: app_lib::database::repositories::template.
struct TemplateRepository {
    // Fails with "Template '{id}' not found" for a missing row, a failed query
    // or a row that does not decode (the cause is logged).
    static core::Result<TemplateRecord> get_template(const sql::Pool& pool, std::string_view id);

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
};

}  // namespace velmaris::database::repositories

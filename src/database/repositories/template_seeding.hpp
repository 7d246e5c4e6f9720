// Brings the built-in rows of `templates` into line with the documents the
// program ships, without undoing a user's edits: a missing row is inserted,
// a row that still holds a text the program shipped (unchanged by the user)
// is updated to the current document, and a row the user edited is kept.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

struct BuiltinTemplateEntry {
    std::string id;
    std::string name;         // the document's own name and description
    std::string description;
    std::string content;      // the document text exactly as shipped
};

// Processes the entries one after another (no transaction around them) and
// answers the number of rows inserted plus updated. Never fails as a whole.
std::size_t upsert_builtin_templates(const sql::Pool& pool, const std::vector<BuiltinTemplateEntry>& entries);

// Whether `content` is a text that some version of the program shipped for
// built-in template `id` (the current document or a retired one).
bool is_shipped_text(const std::string& id, const std::string& content, const std::string& current);

}  // namespace velmaris::database::repositories

/*
 * Helpers that several repositories share for row ids, blank checks, LIKE patterns, search text
 * and shaping errors.
 */
#include "database/repositories/repository_support.hpp"

#include "core/unicode.hpp"
#include "core/uuid.hpp"

namespace velmaris::database::repositories {

std::string new_prefixed_id(std::string_view prefix) { return std::string(prefix) + core::new_uuid_v4(); }

bool is_blank(std::string_view text) { return core::unicode::trim(text).empty(); }

bool is_unique_violation(const sql::Error& error) {
    // A UNIQUE clash is recognised only among Database errors, and only by the engine's message
    // text; a clash reported with other wording is not counted.
    return error.kind() == sql::ErrorKind::Database &&
           error.message().find("UNIQUE constraint failed") != std::string::npos;
}

std::string contains_pattern(std::string_view key) {
    std::string pattern = "%";
    pattern += key;
    pattern += '%';
    return pattern;
}

std::optional<std::string_view> search_text(const std::optional<std::string>& query) {
    if (!query) return std::nullopt;
    const auto text = core::unicode::trim(*query);
    if (text.empty()) return std::nullopt;
    // The returned view points into *query, so it stays valid only while the caller's string
    // lives.
    return text;
}

sql::Status as_status(sql::Result<std::uint64_t> changed) {
    if (!changed) return sql::fail(std::move(changed).error());
    return {};
}

sql::Error empty_meeting_id_error() { return sql::Error::protocol("meeting_id cannot be empty"); }

}  // namespace velmaris::database::repositories

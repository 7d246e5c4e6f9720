// Small rules that several repositories share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/sql/error.hpp"

namespace velmaris::database::repositories {

// "<prefix><random version-4 UUID>", the row ids the repositories make
// ("folder-", "class-", "ai-", …).
std::string new_prefixed_id(std::string_view prefix);

// Whether the text holds nothing but Unicode white space.
bool is_blank(std::string_view text);

// Whether the engine refused a write for breaking a UNIQUE rule (a unique
// column or index, or the primary key).
bool is_unique_violation(const sql::Error& error);

// The LIKE pattern that finds `key` anywhere: "%key%". The key's own % and _
// keep their wildcard meaning.
std::string contains_pattern(std::string_view key);

// The number of rows a catalogue list gives when the caller names none.
inline constexpr std::int64_t kDefaultListLimit = 20;

// The search text of a catalogue list: the query without white space at
// either end; nothing when it is absent or blank (the list without a query).
std::optional<std::string_view> search_text(const std::optional<std::string>& query);

// The outcome of a statement whose count of changed rows nobody needs.
sql::Status as_status(sql::Result<std::uint64_t> changed);

// The invalid-data error that the repositories raise for a blank meeting id.
sql::Error empty_meeting_id_error();

}  // namespace velmaris::database::repositories

// Reading the model's list of action items: the whole reply, then without a
// code fence, then the span from the first "[" to the last "]"; an array of
// {text, priority} objects or of plain strings (priority "medium").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "records/briefing_records.hpp"

namespace velmaris::action_items {

std::optional<std::vector<records::ActionItemExtracted>> try_parse_items(std::string_view text);
core::Result<std::vector<records::ActionItemExtracted>> parse_items_response(std::string_view reply);

// The first `limit` bytes of the text, cut back to a character boundary.
std::string_view log_excerpt(std::string_view text, std::size_t limit = 200);

// `high`, `medium` and `low` stay; anything else becomes `medium`.
std::string normalise_priority(std::string_view priority);

}  // namespace velmaris::action_items

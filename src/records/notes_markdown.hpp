// The user's notes document (a JSON array of editor blocks) as Markdown, for
// the summary prompt. Only a block's `type`, `content` and a few `props` are
// read; nested children, link targets and styles are left out. Total: any
// JSON value gives some text, possibly empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"

namespace velmaris::records {

// Heading levels above this are written at this level, so a hostile level
// cannot blow the output up (Markdown has six levels).
inline constexpr std::uint64_t kMaxHeadingLevel = 6;

std::string blocks_to_markdown(const core::Json& document);

// The text of one inline item: a string, a `text` item, or a `link` item's
// visible text; none for anything else.
std::optional<std::string> inline_content_to_text(const core::Json& item);

}  // namespace velmaris::records

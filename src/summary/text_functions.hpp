// Plain text functions of the summary writer: transcript chunking by
// estimated tokens, cleaning of model replies, and the AI title of generated
// notes. Pure; safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaris::summary {

// Tokens are estimated as 4 characters (code points, never bytes).
std::size_t estimate_tokens(std::string_view text);

// Windows of chunk_size × 4 characters, each cut back to the last white
// space before the window's end when text follows it. The next window starts
// one stride (window − overlap) later, but never past where the previous
// chunk ended, so no character falls between two chunks.
std::vector<std::string> chunk_text(std::string_view text, std::size_t chunk_size_tokens,
                                    std::size_t overlap_tokens);

// Removes <think>/<thinking> blocks, trims, and unwraps one outer fence
// opened by "```markdown\n" or "```\n".
std::string clean_llm_output(std::string_view reply);

// The title of the first line starting with "# ", stripped of emphasis,
// brackets and a "Title:" label; nothing when there is no such line.
std::optional<std::string> extract_ai_title(std::string_view markdown);

// The notes without the title line that extract_ai_title read (the first
// line starting with "# ") and the blank lines right after it; text before
// that line stays. Unchanged when there is no such line.
std::string strip_title_heading(std::string_view markdown);

}  // namespace velmaris::summary

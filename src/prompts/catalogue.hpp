// The prompt catalogue: every language-model task takes its instruction
// texts from here, by key and language. The page's cached record overrides a
// built-in text per key and language; the built-in English text answers
// whatever the cache lacks. Lookups never fail.
//
// Thread-safety: any thread, any number at once; results are copies.
#pragma once

#include <string>
#include <string_view>

#include "prompts/builtin_prompts.hpp"

namespace velmaris::prompts {

// Cached text for the language (when not blank), then the cached "en" text
// (only when another language was asked for), then the built-in text.
std::string get_prompt(PromptKey key, std::string_view language);

// The instruction for a template section's `format` ("auto", "prose",
// "list", "table", "string"); anything else gets a fixed sentence.
std::string format_instruction(std::string_view format, std::string_view language);

// The final summary system prompt with both placeholders filled, section
// instructions first.
std::string fill_template_prompt(std::string_view section_instructions, std::string_view template_markdown,
                                 std::string_view language);

// Every occurrence of `from` in `text` replaced by `to`.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace velmaris::prompts

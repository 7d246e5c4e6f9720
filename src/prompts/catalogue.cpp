/*
 * Resolves a prompt text by key and language by falling back from the cached text for the asked
 * language, to the cached English text, to the built-in text, and builds derived prompts on that
 * lookup. get_prompt calls load_cache on every lookup, so the first lookup is the one that reads
 * the page's file. format_instruction maps a format name to its key, and fill_template_prompt
 * fills the final template's two placeholders through replace_all.
 */
#include "prompts/catalogue.hpp"

#include "core/unicode.hpp"
#include "prompts/prompt_cache.hpp"

namespace velmaris::prompts {
namespace {

// A cached text made only of whitespace counts as absent, so the next fallback answers instead of
// an empty instruction.
std::optional<std::string> usable(std::optional<std::string> text) {
    if (text && core::unicode::trim(*text).empty()) return std::nullopt;
    return text;
}

}  // namespace

std::string get_prompt(PromptKey key, std::string_view language) {
    load_cache();
    const auto name = key_name(key);
    if (auto text = usable(cached_text(name, language))) return *text;
    // The English fallback is tried only when the record holds a non-empty language map for the
    // key; for "en" itself the first lookup already covered it.
    if (language != "en" && has_languages(name))
        if (auto english = usable(cached_text(name, "en"))) return *english;
    return builtin_text(key);
}

std::string format_instruction(std::string_view format, std::string_view language) {
    if (format == "auto") return get_prompt(PromptKey::FormatAuto, language);
    if (format == "prose") return get_prompt(PromptKey::FormatProse, language);
    if (format == "list") return get_prompt(PromptKey::FormatList, language);
    if (format == "table") return get_prompt(PromptKey::FormatTable, language);
    if (format == "string") return get_prompt(PromptKey::FormatString, language);
    return "Format appropriately based on the section instructions without adding or inferring details.";
}

std::string fill_template_prompt(std::string_view section_instructions, std::string_view template_markdown,
                                 std::string_view language) {
    auto text = get_prompt(PromptKey::FinalSystemTemplate, language);
    // The placeholders are filled in order, so a "{{template_markdown}}" inside the section
    // instructions is also replaced by the second pass.
    text = replace_all(std::move(text), "{{section_instructions}}", section_instructions);
    return replace_all(std::move(text), "{{template_markdown}}", template_markdown);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    std::size_t at = 0;
    // Searching resumes after the inserted text, so a `to` that contains `from` is not replaced
    // again, e.g. "a"→"aa" on "a" gives "aa"; an empty `from` is returned early because it would
    // match at every position.
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

}  // namespace velmaris::prompts

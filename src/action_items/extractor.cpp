/*
 * Turns a model reply into extracted action items, allowing for code fences and prose around the
 * array. parse_items_response tries three texts in turn, each through try_parse_items, which reads
 * a JSON array first as item records and then as plain strings. Only when all three attempts fail
 * does it log a shortened excerpt and return the parse error.
 */
#include "action_items/extractor.hpp"

#include "core/json_reader.hpp"
#include "core/log.hpp"
#include "core/record.hpp"
#include "core/unicode.hpp"

namespace velmaris::action_items {
namespace {

constexpr std::string_view kTarget = "app_lib::action_items::extractor";
constexpr std::string_view kParseError = "Failed to parse action items response as JSON array";

// The "```json" prefix is tested first because the plain "```" test also matches it and would
// leave "json" in the text. A fence with no closing "```" only has its prefix removed.
std::string_view strip_fences(std::string_view text) {
    if (text.starts_with("```json")) text.remove_prefix(7);
    else if (text.starts_with("```")) text.remove_prefix(3);
    if (text.ends_with("```")) text.remove_suffix(3);
    return core::unicode::trim(text);
}

}  // namespace

std::optional<std::vector<records::ActionItemExtracted>> try_parse_items(std::string_view text) {
    auto value = core::parse_json(text);
    if (!value || !value->is_array()) return std::nullopt;
    if (auto objects = core::record::from_json<std::vector<records::ActionItemExtracted>>(*value)) {
        // An element given as an array must hold exactly the two strings.
        return std::move(*objects);
    }
    // The array is read as strings only if reading it as records fails, so an array that mixes
    // objects and strings fails both readings.
    auto strings = core::record::from_json<std::vector<std::string>>(*value);
    if (!strings) return std::nullopt;
    std::vector<records::ActionItemExtracted> items;
    for (auto& text_item : *strings) items.push_back({std::move(text_item), "medium"});
    return items;
}

core::Result<std::vector<records::ActionItemExtracted>> parse_items_response(std::string_view reply) {
    const auto trimmed = core::unicode::trim(reply);
    if (auto items = try_parse_items(trimmed)) return std::move(*items);
    const auto unfenced = strip_fences(trimmed);
    if (auto items = try_parse_items(unfenced)) return std::move(*items);
    // Handles prose around the array: for 'Here: ["a"] done' the span from the first "[" to the
    // last "]" is '["a"]'. The search runs on the unfenced text.
    const auto open = unfenced.find('[');
    const auto close = unfenced.rfind(']');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        if (auto items = try_parse_items(unfenced.substr(open, close - open + 1))) return std::move(*items);
    }
    core::log::warn(kTarget, "⚠️ Could not parse action items response as JSON array: {}", log_excerpt(trimmed));
    return core::fail(core::Error(std::string(kParseError)));
}

std::string_view log_excerpt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    // Step back over continuation bytes so the excerpt ends on a boundary.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string normalise_priority(std::string_view priority) {
    return priority == "high" || priority == "medium" || priority == "low" ? std::string(priority) : "medium";
}

}  // namespace velmaris::action_items

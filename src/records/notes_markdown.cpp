/*
 * Turns an editor block array into Markdown. blocks_to_markdown walks the top-level array, skips
 * entries without a string `type`, and asks block_markdown for each block's line. block_markdown
 * takes the text from block_text, which uses a string `content` as it is or joins the inline items
 * through inline_content_to_text. member, string_member and prop return null instead of failing
 * when a node is not an object or lacks the key, so malformed blocks give empty or missing text
 * rather than an error.
 */
#include "records/notes_markdown.hpp"

#include <algorithm>

namespace velmaris::records {
namespace {

// The member `key` of `node` when `node` is an object holding it; else null.
const core::Json* member(const core::Json& node, const char* key) {
    if (!node.is_object()) return nullptr;
    const auto found = node.find(key);
    return found == node.end() ? nullptr : &*found;
}

const std::string* string_member(const core::Json& node, const char* key) {
    const auto* value = member(node, key);
    // The pointer refers into `node` and is valid only while that JSON value lives.
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

std::string block_text(const core::Json& block) {
    const auto* content = member(block, "content");
    if (!content) return {};
    if (content->is_string()) return content->get<std::string>();
    std::string text;
    // Content of any other type, such as a number or an object, gives empty text.
    if (content->is_array())
        for (const auto& item : *content)
            if (auto piece = inline_content_to_text(item)) text += *piece;
    return text;
}

const core::Json* prop(const core::Json& block, const char* key) {
    const auto* props = member(block, "props");
    return props ? member(*props, key) : nullptr;
}

// A non-negative JSON integer; 2.0 and "2" do not count.
std::uint64_t heading_level(const core::Json& block) {
    const auto* level = prop(block, "level");
    // A missing level counts as 1, as does a negative, fractional or string level.
    if (!level) return 1;
    if (level->is_number_unsigned()) return level->get<std::uint64_t>();
    if (level->is_number_integer() && level->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(level->get<std::int64_t>());
    return 1;
}

// The block's Markdown; none when it contributes nothing at all.
std::optional<std::string> block_markdown(const std::string& type, const core::Json& block) {
    const std::string text = block_text(block);
    if (type == "paragraph") return text;
    if (type == "heading") {
        // An empty heading gives an empty line rather than a bare run of '#'.
        if (text.empty()) return std::string();
        // Example: level 9 becomes min(9, 6) = 6, giving "###### Title".
        const auto level = std::min(heading_level(block), kMaxHeadingLevel);
        return std::string(level, '#') + " " + text;
    }
    if (type == "bulletListItem") return "- " + text;
    // Every item is numbered "1.", and Markdown renders a run of such items as 1, 2, 3.
    if (type == "numberedListItem") return "1. " + text;
    if (type == "checkListItem") {
        const auto* checked = prop(block, "checked");
        // Only a JSON true ticks the box; "true" as a string or 1 leaves it open.
        const bool is_checked = checked && checked->is_boolean() && checked->get<bool>();
        return std::string("- [") + (is_checked ? "x" : " ") + "] " + text;
    }
    if (type == "codeBlock") {
        const auto* language = prop(block, "language");
        const std::string fence_language = language && language->is_string() ? language->get<std::string>() : "";
        return "```" + fence_language + "\n" + text + "\n```";
    }
    // Tables are dropped entirely, even when they hold text.
    if (type == "table") return std::nullopt;
    // Blocks of other types are kept as plain text, but only when they have text.
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> inline_content_to_text(const core::Json& item) {
    if (item.is_string()) return item.get<std::string>();
    const auto* type = string_member(item, "type");
    if (!type) return std::nullopt;
    if (*type == "text") {
        const auto* text = string_member(item, "text");
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    if (*type == "link") {
        const auto* content = member(item, "content");
        if (!content || !content->is_array()) return std::nullopt;
        std::string text;
        for (const auto& part : *content)
            if (const auto* piece = string_member(part, "text")) text += *piece;
        return text;
    }
    return std::nullopt;
}

std::string blocks_to_markdown(const core::Json& document) {
    // Anything but an array yields an empty string.
    if (!document.is_array()) return {};
    std::string out;
    bool first = true;
    for (const auto& block : document) {
        const auto* type = string_member(block, "type");
        if (!type) continue;
        auto markdown = block_markdown(*type, block);
        if (!markdown) continue;
        // The newline goes before each block but the first, so the output has no trailing newline,
        // and an empty paragraph still adds a blank line.
        if (!first) out += '\n';
        first = false;
        out += *markdown;
    }
    return out;
}

}  // namespace velmaris::records

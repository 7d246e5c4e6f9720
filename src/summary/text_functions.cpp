/*
 * Text helpers for the summary writer that count code points, not bytes, wherever lengths matter.
 * chunk_text decodes the text once into code points and their byte offsets, chooses boundaries in
 * code points, and copies each chunk from the original bytes. clean_llm_output removes reasoning
 * blocks and a single outer code fence from a model reply. extract_ai_title and
 * strip_title_heading share first_title_line, so both act on the same "# " line.
 */
#include "summary/text_functions.hpp"

#include <algorithm>

#include <re2/re2.h>

#include "core/log.hpp"
#include "core/unicode.hpp"

namespace velmaris::summary {
namespace {

constexpr std::string_view kTarget = "app_lib::summary::processor";

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) out.push_back(core::unicode::next_code_point(text, offset));
    return out;
}

// Byte offsets of each code point (and the end), so that chunks are copied
// from the original bytes, invalid sequences included.
std::vector<std::size_t> code_point_offsets(std::string_view text) {
    // The offsets run parallel to code_points' output, with one more entry at the end, so
    // offsets[end] is valid when end equals the code point count.
    std::vector<std::size_t> out;
    out.reserve(text.size() + 1);
    for (std::size_t offset = 0; offset < text.size();) {
        out.push_back(offset);
        (void)core::unicode::next_code_point(text, offset);
    }
    out.push_back(text.size());
    return out;
}

const RE2& think_block_regex() {
    // Non-greedy and dot-all, so each block is removed on its own even across lines; the opening
    // and closing tags need not use the same form.
    static const RE2 regex("(?s)<think(?:ing)?>.*?</think(?:ing)?>");
    return regex;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void remove_all(std::string& text, std::string_view what) {
    // The search resumes where the erased text was, which catches an occurrence that the erase
    // brings together.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

std::string_view strip_leading_repeats(std::string_view text, std::string_view prefix) {
    while (starts_with(text, prefix)) text.remove_prefix(prefix.size());
    return text;
}

// Lines split at line feeds, each without a carriage return at its end.
struct Line {
    std::size_t begin;  // byte offset of the line
    std::size_t end;    // offset after the line feed (or the text's end)
    std::string_view text;
};

// Finds the first line starting with "# ", so "## " headings never match. A carriage return before
// the feed is dropped from the line text, while end still counts the feed.
std::optional<Line> first_title_line(std::string_view markdown) {
    std::size_t begin = 0;
    while (begin <= markdown.size()) {
        auto feed = markdown.find('\n', begin);
        const std::size_t stop = feed == std::string_view::npos ? markdown.size() : feed;
        std::string_view line = markdown.substr(begin, stop - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t next = feed == std::string_view::npos ? markdown.size() : feed + 1;
        if (starts_with(line, "# ")) return Line{begin, next, line};
        if (feed == std::string_view::npos) break;
        begin = next;
    }
    return std::nullopt;
}

}  // namespace

std::size_t estimate_tokens(std::string_view text) {
    std::size_t characters = 0;
    for (std::size_t offset = 0; offset < text.size(); ++characters) (void)core::unicode::next_code_point(text, offset);
    // Rounds up to whole quarters: 0 code points give 0 tokens, and 5 give 2.
    return (characters + 3) / 4;
}

std::vector<std::string> chunk_text(std::string_view text, std::size_t chunk_size_tokens,
                                    std::size_t overlap_tokens) {
    core::log::info(kTarget, "Chunking text with token-based chunk_size: {} and overlap: {}", chunk_size_tokens,
                    overlap_tokens);
    // Empty text or a zero chunk size gives no chunks at all.
    if (text.empty() || chunk_size_tokens == 0) return {};
    const auto chars = code_points(text);
    const auto offsets = code_point_offsets(text);
    const std::size_t n = chars.size();
    const std::size_t window = chunk_size_tokens * 4;
    const std::size_t overlap = overlap_tokens * 4;
    // Text that fits in one window is returned whole as a single chunk.
    if (n <= window) {
        core::log::info(kTarget, "Text is shorter than chunk size, returning as a single chunk.");
        return {std::string(text)};
    }
    // When the overlap is at least the window, the stride drops to one character so that the loop
    // still moves forward.
    const std::size_t stride = window > overlap ? window - overlap : 1;
    std::vector<std::string> chunks;
    std::size_t start = 0;
    while (true) {
        std::size_t end = std::min(start + window, n);
        // Only a window with text after it is cut back. The search runs from start+window down to
        // start+1 for white space, and the chunk ends just before it; with no white space the full
        // window stays. For example, window 8 on "aaaa bbbbbbbb" finds the space at 4, giving
        // "aaaa".
        if (start + window < n) {
            for (std::size_t at = start + window; at > start; --at)
                if (core::unicode::is_white_space(chars[at])) {
                    end = at;
                    break;
                }
        }
        chunks.emplace_back(text.substr(offsets[start], offsets[end] - offsets[start]));
        // The chunk that reaches the end of the text is the last one.
        if (end == n) break;
        // For example, with stride 6 and the first chunk cut back to 4, the next chunk starts at
        // 4, not 6.
        start = std::min(start + stride, end);
    }
    core::log::info(kTarget, "Created {} chunks from text", chunks.size());
    return chunks;
}

std::string clean_llm_output(std::string_view reply) {
    std::string without_thinking(reply);
    // The reasoning blocks are removed before trimming, so white space left around them is trimmed
    // too.
    RE2::GlobalReplace(&without_thinking, think_block_regex(), "");
    std::string_view trimmed = core::unicode::trim(without_thinking);
    auto ends_with_fence = [&] { return trimmed.size() >= 3 && trimmed.substr(trimmed.size() - 3) == "```"; };
    // The 12-byte opener and 3-byte closer are dropped before trimming; "```markdown\n# A\n```"
    // yields "# A". A reply that opens a fence but does not end with one is only trimmed.
    if (trimmed.size() >= 12 && starts_with(trimmed, "```markdown\n") && ends_with_fence())
        return std::string(core::unicode::trim(trimmed.substr(12, trimmed.size() - 15)));
    if (trimmed.size() >= 4 && starts_with(trimmed, "```\n") && ends_with_fence()) {
        // "```\n```" is seven bytes: the inner part is empty, never negative.
        const std::size_t inner = trimmed.size() >= 7 ? trimmed.size() - 7 : 0;
        return std::string(core::unicode::trim(trimmed.substr(4, inner)));
    }
    return std::string(trimmed);
}

std::optional<std::string> extract_ai_title(std::string_view markdown) {
    auto line = first_title_line(markdown);
    if (!line) return std::nullopt;
    // Repeated "# " prefixes go first, then every "**", "*", "[" and "]" anywhere, then repeated
    // labels; "# **Title:** Weekly sync" gives "Weekly sync". A bare "# " line gives an empty
    // title, not nothing.
    std::string title(core::unicode::trim(strip_leading_repeats(line->text, "# ")));
    for (std::string_view mark : {"**", "*", "[", "]"}) remove_all(title, mark);
    std::string_view rest = core::unicode::trim(title);
    rest = strip_leading_repeats(rest, "AI-Generated Title:");
    rest = strip_leading_repeats(rest, "Title:");
    return std::string(core::unicode::trim(rest));
}

// The bytes before the title line are joined to the text that follows its trailing blank lines; a
// line holding only white space counts as blank.
std::string strip_title_heading(std::string_view markdown) {
    auto line = first_title_line(markdown);
    if (!line) return std::string(markdown);
    std::size_t after = line->end;
    // Blank lines right after the title go with it.
    while (after < markdown.size()) {
        auto feed = markdown.find('\n', after);
        const std::size_t stop = feed == std::string_view::npos ? markdown.size() : feed;
        if (!core::unicode::trim(markdown.substr(after, stop - after)).empty()) break;
        after = feed == std::string_view::npos ? markdown.size() : feed + 1;
    }
    return std::string(markdown.substr(0, line->begin)) + std::string(markdown.substr(after));
}

}  // namespace velmaris::summary

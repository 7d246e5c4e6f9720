/*
 * Turns a model's cleaning reply into CleanedSegment records and checks each one against its raw
 * batch segment. parse_cleaning_response tries a whole JSON array first, then one JSON object per
 * line, then "[n] text" lines, and keeps the first reader that yields anything.
 * reject_drifted_segments pairs each record with the batch segment of the same index and runs
 * refusal. Its guards run in a fixed order (script, length, numbers, negation, bigram similarity)
 * and stop at the first that refuses. Text is decoded into code points by characters, so every
 * length and pair here counts characters.
 */
#include "transcript_cleaning/reply_parsing.hpp"

#include <array>
#include <charconv>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <re2/re2.h>

#include "core/debug_list.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/record.hpp"
#include "core/unicode.hpp"

namespace velmaris::transcript_cleaning {
namespace {

using records::CleanedSegment;

constexpr std::string_view kLog = "transcript_cleaning";

// Unicode white space spelled out: RE2's \s is ASCII only.
#define VEL_WHITE_SPACE "[\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}]"
// Unit and counter characters that may follow digits inside one number expression.
#define VEL_UNITS "[万千百億円歳月日時分秒年回人件個%％]"

const RE2& simple_format() {
    // Matches a "[n]" tag, optional white space and an optional opening quote, then the rest of
    // the line, since RE2's '.' stops at a newline. The greedy capture keeps any closing quote,
    // which read_simple_format strips: for [3] "abc" the captures are "3" and abc".
    static const RE2 pattern("\\[(\\p{Nd}+)\\]" VEL_WHITE_SPACE "*\"?(.+)\"?");
    return pattern;
}
const RE2& digit_run() {
    static const RE2 pattern("(\\p{Nd}+)");
    return pattern;
}
const RE2& number_expression() {
    // Digit groups joined by 、 or commas, then units and further digit-unit runs, all form one
    // expression: "3時30分" is a single match, and so is "1,000万円".
    static const RE2 pattern("(\\p{Nd}+(?:[、,]\\p{Nd}+)*" VEL_UNITS "*(?:\\p{Nd}+" VEL_UNITS "*)*)");
    return pattern;
}

// Negative endings are checked as plain substrings; negation_preserved refuses only one that the
// output has and the input lacks.
constexpr std::array<std::string_view, 19> kNegations{
    "ありません", "ではない", "じゃない", "ません", "ないです", "なかった", "できない", "しない", "いない", "くない",
    "ぬ",         "않습니다", "않았",     "없습니다", "없었",   "못합니다", "못했",     "아닙니다", "아니었"};

// next_code_point moves `at` past each decoded character, so the loop ends once every byte is
// consumed.
std::vector<char32_t> characters(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t at = 0; at < text.size();) out.push_back(core::unicode::next_code_point(text, at));
    return out;
}

// Collects capture group 1 of each successive match; FindAndConsume moves `input` past the match,
// so a pattern passed here needs exactly one group.
std::vector<std::string> all_matches(std::string_view text, const RE2& pattern) {
    std::vector<std::string> out;
    re2::StringPiece input(text.data(), text.size());
    std::string match;
    while (RE2::FindAndConsume(&input, pattern, &match)) out.push_back(match);
    return out;
}

// Only bytes below 0x80 are tested, so a multi-byte space such as U+3000 at either end stays in
// the result.
std::string_view trim(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    const auto blank = [](char c) { return static_cast<unsigned char>(c) < 0x80 && core::unicode::is_white_space(c); };
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::optional<CleanedSegment> read_record(const core::Json& node) {
    auto record = core::record::from_json<CleanedSegment>(node);
    if (!record) return std::nullopt;
    return std::move(*record);
}

// Parses from the first '[' to the last ']', which strips prose around the array; without a
// bracket pair the whole reply is parsed. One element that is not a valid record fails the whole
// array, so a reply like "[1] a\n[2] b" (span "[1] a\n[2]") fails here and goes on to the later
// readers.
core::Result<std::vector<CleanedSegment>> read_array(std::string_view reply) {
    const std::size_t open = reply.find('[');
    const std::size_t close = reply.rfind(']');
    std::string_view candidate = reply;
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        candidate = reply.substr(open, close - open + 1);
    core::Json parsed;
    try {
        parsed = core::Json::parse(candidate);
    } catch (const std::exception& error) {
        return core::fail(error.what());
    }
    if (!parsed.is_array()) return core::fail("expected an array of cleaned segments");
    std::vector<CleanedSegment> out;
    for (const auto& element : parsed) {
        auto record = core::record::from_json<CleanedSegment>(element);
        if (!record) return core::fail(record.error());
        out.push_back(std::move(*record));
    }
    return out;
}

std::vector<CleanedSegment> read_lines(std::string_view reply) {
    std::vector<CleanedSegment> out;
    std::size_t start = 0;
    while (start <= reply.size()) {
        const std::size_t end = std::min(reply.find('\n', start), reply.size());
        const std::string_view line = trim(reply.substr(start, end - start));
        if (line.starts_with('{')) {
            // The non-throwing parse marks bad JSON as discarded; such lines, and records that do
            // not convert, are skipped rather than fatal.
            const auto parsed = core::Json::parse(line, nullptr, false);
            if (!parsed.is_discarded()) {
                if (auto record = read_record(parsed)) out.push_back(std::move(*record));
            }
        }
        // The last line has no newline, so the loop stops after it instead of stepping past the
        // end.
        if (end == reply.size()) break;
        start = end + 1;
    }
    return out;
}

std::vector<CleanedSegment> read_simple_format(std::string_view reply) {
    std::vector<CleanedSegment> out;
    re2::StringPiece input(reply.data(), reply.size());
    std::string index_text;
    std::string text;
    while (RE2::FindAndConsume(&input, simple_format(), &index_text, &text)) {
        std::uint64_t index = 0;
        const auto [end, error] = std::from_chars(index_text.data(), index_text.data() + index_text.size(), index);
        // from_chars reads only ASCII digits, so a tag with other decimal digits, or one that
        // overflows 64 bits, is skipped.
        if (error != std::errc() || end != index_text.data() + index_text.size()) continue;
        std::string_view cleaned = trim(text);
        if (cleaned.ends_with('"')) cleaned.remove_suffix(1);
        // A tag followed only by a quote or blanks gives no record.
        if (cleaned.empty()) continue;
        out.push_back({index, std::string(cleaned)});
    }
    return out;
}

bool is_cjk(char32_t c) {
    // CJK ideograph blocks plus hiragana and katakana, so Japanese kana text counts as CJK.
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x3040 && c <= 0x309F) || (c >= 0x30A0 && c <= 0x30FF);
}
bool is_hangul(char32_t c) {
    return (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
}

// Strips these endings again and again until none is left, so "100円" and "100" compare equal.
std::string trim_currency(std::string item) {
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const std::string_view tail : {"円", "ド", "ル", "€", "$"}) {
            if (item.ends_with(tail)) {
                item.resize(item.size() - tail.size());
                trimmed = true;
            }
        }
    }
    return item;
}

// The warn line of the first guard that refuses, or nothing.
std::optional<std::string> refusal(std::uint64_t index, std::string_view input, std::string_view output) {
    if (!script_preserved(input, output))
        return fmt::format("Script drift detected for segment {} — keeping raw text (input had CJK/Hangul, output is "
                           "Latin-only)",
                           index);
    const std::size_t n = characters(input).size();
    const std::size_t m = characters(output).size();
    // Inputs under ten characters skip the length guard. Example: 20 input characters and 15
    // output characters give a ratio of 0.75, which is below 0.8, so the correction is refused.
    if (n >= 10) {
        const double ratio = static_cast<double>(m) / static_cast<double>(n);
        if (ratio < 0.8 || ratio > 1.2)
            return fmt::format("Length drift detected for segment {} — keeping raw text (input: {} chars, output: {} "
                               "chars, ratio: {:.2f})",
                               index, n, m, ratio);
    }
    if (!numbers_preserved(input, output))
        return fmt::format("Number drift detected for segment {} — keeping raw text (input exprs: {}, output exprs: {})",
                           index, core::debug_list(number_expressions(input)), core::debug_list(number_expressions(output)));
    if (!negation_preserved(input, output))
        return fmt::format("Negation added in segment {} — keeping raw text (output introduced negation not in input)",
                           index);
    if (const double s = bigram_similarity(input, output); s < 0.6)
        return fmt::format("Content drift detected for segment {} — keeping raw text (bigram similarity: {:.2f}, "
                           "threshold: 0.60)",
                           index, s);
    return std::nullopt;
}

}  // namespace

std::vector<CleanedSegment> parse_cleaning_response(std::string_view reply) {
    auto array = read_array(reply);
    if (array) {
        core::log::info(kLog, "Parsed {} cleaned segments from LLM response", array->size());
        return std::move(*array);
    }
    if (auto lines = read_lines(reply); !lines.empty()) {
        core::log::info(kLog, "Parsed {} cleaned segments from NDJSON fallback", lines.size());
        return lines;
    }
    if (auto simple = read_simple_format(reply); !simple.empty()) {
        core::log::info(kLog, "Parsed {} cleaned segments from simple format fallback", simple.size());
        return simple;
    }
    // The reply reaches this point only when all three readers gave nothing. The warning carries
    // the array reader's error, and the excerpt is cut at 500 characters rather than bytes, so no
    // character is split.
    core::log::warn(kLog, "Failed to parse cleaning response as JSON (raw text preserved): {}", array.error().message);
    const auto chars = characters(reply);
    std::string excerpt;
    for (std::size_t i = 0; i < chars.size() && i < 500; ++i) core::unicode::append_utf8(excerpt, chars[i]);
    core::log::error(kLog, "Response was: {}", excerpt);
    return {};
}

std::vector<CleanedSegment> reject_drifted_segments(std::vector<CleanedSegment> records,
                                                    const std::vector<records::BatchSegment>& segments) {
    std::vector<CleanedSegment> kept;
    for (auto& record : records) {
        // Each record is matched to the first batch segment with its index by a linear scan;
        // duplicate indexes in the reply are each tested and kept or dropped on their own.
        const records::BatchSegment* segment = nullptr;
        for (const auto& candidate : segments) {
            if (candidate.index == record.index) {
                segment = &candidate;
                break;
            }
        }
        if (segment) {
            if (const auto refused = refusal(record.index, segment->text, record.cleaned_text)) {
                core::log::warn(kLog, "{}", *refused);
                continue;
            }
        }
        kept.push_back(std::move(record));
    }
    return kept;
}

bool script_preserved(std::string_view input, std::string_view output) {
    bool in_cjk = false, in_hangul = false, out_cjk = false, out_hangul = false;
    for (const char32_t c : characters(input)) in_cjk |= is_cjk(c), in_hangul |= is_hangul(c);
    // Input with neither script has nothing to drift from, so any output passes.
    if (!in_cjk && !in_hangul) return true;
    for (const char32_t c : characters(output)) out_cjk |= is_cjk(c), out_hangul |= is_hangul(c);
    // Hangul input needs Hangul in the output, while CJK input passes with either CJK or Hangul in
    // the output.
    if (in_hangul && !out_hangul) return false;
    if (in_cjk && !out_cjk && !out_hangul) return false;
    return true;
}

std::vector<std::string> digit_runs(std::string_view text) { return all_matches(text, digit_run()); }
std::vector<std::string> number_expressions(std::string_view text) { return all_matches(text, number_expression()); }

bool numbers_preserved(std::string_view input, std::string_view output) {
    const auto runs = digit_runs(input);
    // Input without digits passes even when the output adds numbers.
    if (runs.empty()) return true;
    // Digit runs must match as an ordered list of exact strings, so a reordered, dropped or
    // respelled digit refuses the correction, including a full-width digit written in ASCII.
    if (runs != digit_runs(output)) return false;
    auto before = number_expressions(input);
    auto after = number_expressions(output);
    // The grouped expressions must then pair up one to one after their currency endings are
    // trimmed.
    if (before.size() != after.size()) return false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (trim_currency(before[i]) != trim_currency(after[i])) return false;
    }
    return true;
}

bool negation_preserved(std::string_view input, std::string_view output) {
    for (const auto ending : kNegations) {
        if (output.find(ending) != std::string_view::npos && input.find(ending) == std::string_view::npos) return false;
    }
    return true;
}

double bigram_similarity(std::string_view a, std::string_view b) {
    const auto left = characters(a);
    const auto right = characters(b);
    // Texts under two characters have no pairs and count as fully similar.
    if (left.size() < 2 || right.size() < 2) return 1.0;
    const auto pairs = [](const std::vector<char32_t>& chars) {
        std::set<std::pair<char32_t, char32_t>> out;
        for (std::size_t i = 0; i + 1 < chars.size(); ++i) out.emplace(chars[i], chars[i + 1]);
        return out;
    };
    const auto x = pairs(left);
    const auto y = pairs(right);
    std::size_t shared = 0;
    for (const auto& pair : x) shared += y.count(pair);
    // Jaccard index of the distinct adjacent pairs. Example: "abcd" and "abce" share {ab, bc} out
    // of {ab, bc, cd, ce}, giving 2/4 = 0.5, which is below refusal's 0.6. Both sets hold at least
    // one pair here, so the divisor is never zero.
    return static_cast<double>(shared) / static_cast<double>(x.size() + y.size() - shared);
}

}  // namespace velmaris::transcript_cleaning

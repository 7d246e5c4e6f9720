/*
 * Builds transcript search results. A LIKE query joins meetings to their transcript segments, and
 * each matching row becomes a hit with a snippet cut around the match and a [MM:SS] label. The
 * snippet code works in byte offsets on UTF-8. It finds the match in the lower-cased text and maps
 * that span back to the original text one character at a time. It then widens the span by a fixed
 * byte margin and moves each end to a character boundary, so no character is split.
 */
#include "database/repositories/transcript.hpp"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "database/repositories/repository_support.hpp"

namespace velmaris::database::repositories {
namespace {

// The margin is counted in bytes, not characters, so fewer than 100 characters appear when the
// text has multi-byte characters.
constexpr std::size_t kContextBytes = 100;
constexpr std::size_t kUnmatchedCharacters = 200;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back until offset sits on the first byte of a character. Offset 0, and any offset at or
// past the end, is returned unchanged.
std::size_t floor_to_boundary(std::string_view text, std::size_t offset) {
    while (offset > 0 && offset < text.size() && is_continuation_byte(text[offset])) --offset;
    return offset;
}

// Steps forward past continuation bytes and may stop at text.size().
std::size_t ceil_to_boundary(std::string_view text, std::size_t offset) {
    while (offset < text.size() && is_continuation_byte(text[offset])) ++offset;
    return offset;
}

// Counts code points, not bytes. For "é!" (3 bytes) and count 2, end moves to 2 and then to 3, so
// the whole string is returned.
std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < count && end < text.size(); ++i) core::unicode::next_code_point(text, end);
    return text.substr(0, end);
}

// The byte length of one character after lower-casing. Lower-casing the
// whole text gives the same lengths character by character (the one
// context-sensitive mapping, the final sigma, keeps its length).
std::size_t lowered_length(std::string_view character) {
    // In valid UTF-8 a one-byte character is ASCII, and its lower-case form is also one byte, so
    // no conversion is needed.
    if (character.size() == 1) return 1;
    return core::unicode::to_lower(character).size();
}

// The stretch of `text` whose lower-cased form covers the lower-cased bytes
// [begin, end): from the start of the character holding `begin` to the end
// of the character holding `end - 1`.
std::pair<std::size_t, std::size_t> original_span(std::string_view text, std::size_t begin, std::size_t end) {
    // Two cursors move together: original in text and lowered in its lower-cased form.
    std::size_t original = 0;
    std::size_t lowered = 0;
    auto step = [&] {
        std::size_t next = original;
        core::unicode::next_code_point(text, next);
        const auto length = lowered_length(text.substr(original, next - original));
        return std::pair{next, length};
    };
    while (original < text.size()) {
        const auto [next, length] = step();
        // Stops at the character whose lowered bytes contain begin. For "ÄB" and begin 2, Ä lowers
        // to 2 bytes, and 0+2 > 2 is false, so the cursors advance to 2. For B, 2+1 > 2 holds, so
        // start is 2.
        if (lowered + length > begin) break;
        lowered += length;
        original = next;
    }
    const auto start = original;
    // Takes whole characters until the lowered cursor reaches end, so the character holding end -
    // 1 is included.
    while (original < text.size() && lowered < end) {
        const auto [next, length] = step();
        lowered += length;
        original = next;
    }
    return {start, original};
}

}  // namespace

std::string TranscriptsRepository::match_context(std::string_view text, std::string_view query) {
    // Lower-casing can change byte lengths, so found is an offset into lowered_text, not text;
    // original_span translates it.
    const auto lowered_text = core::unicode::to_lower(text);
    const auto lowered_query = core::unicode::to_lower(query);
    const auto found = lowered_text.find(lowered_query);
    // A row can arrive here without a literal occurrence, for instance when the query's % or _
    // matched as a wildcard in LIKE.
    if (found == std::string::npos) return std::string(first_characters(text, kUnmatchedCharacters));

    const auto [match_start, match_end] = original_span(text, found, found + lowered_query.size());
    // The subtraction saturates at 0, so there is no unsigned wrap-around near the start of the
    // text.
    const auto window_start = floor_to_boundary(text, match_start > kContextBytes ? match_start - kContextBytes : 0);
    const auto window_end = ceil_to_boundary(text, std::min(text.size(), match_end + kContextBytes));

    std::string snippet;
    // The ellipses mark only the sides where the window actually cut text off.
    if (window_start > 0) snippet += "...";
    snippet += text.substr(window_start, window_end - window_start);
    if (window_end < text.size()) snippet += "...";
    return snippet;
}

std::string TranscriptsRepository::time_label(const std::optional<double>& start_seconds) {
    if (!start_seconds) return "[--:--]";
    // 2^32-1 caps the cast so that huge or infinite values stay in range.
    constexpr double kMaxSeconds = 4294967295.0;
    const double value = *start_seconds;
    // Whole seconds, saturated to 0 … 2^32-1 (NaN counts as 0).
    const auto seconds = static_cast<std::uint64_t>(!(value > 0) ? 0.0 : std::min(std::trunc(value), kMaxSeconds));
    // Minutes are not folded into hours: 3725.9 truncates to 3725, which gives [62:05].
    return fmt::format("[{:02}:{:02}]", seconds / 60, seconds % 60);
}

sql::Result<std::vector<TranscriptSearchHit>> TranscriptsRepository::search_transcripts(const sql::Pool& pool,
                                                                                       std::string_view query) {
    // Stops before the LIKE pattern, which for a blank query would match every segment.
    if (is_blank(query)) return std::vector<TranscriptSearchHit>();
    // LIKE folds A-Z itself, which is all LOWER() would change in the
    // segments, so they are matched as stored, without a copy of each.
    auto rows = pool.fetch_all(
        "SELECT m.id, m.title, t.transcript, t.audio_start_time FROM meetings m "
        "JOIN transcripts t ON m.id = t.meeting_id WHERE t.transcript LIKE ?",
        contains_pattern(core::unicode::to_lower(query)));
    if (!rows) return sql::fail(std::move(rows).error());

    std::vector<TranscriptSearchHit> hits;
    hits.reserve(rows->size());
    // Columns are read by position in SELECT order. The first column that fails to decode aborts
    // the whole search and discards the hits gathered so far.
    for (const auto& row : *rows) {
        auto id = row.get<std::string>(std::size_t{0});
        if (!id) return sql::fail(std::move(id).error());
        auto title = row.get<std::string>(std::size_t{1});
        if (!title) return sql::fail(std::move(title).error());
        auto text = row.get<std::string>(std::size_t{2});
        if (!text) return sql::fail(std::move(text).error());
        auto start = row.get<std::optional<double>>(std::size_t{3});
        if (!start) return sql::fail(std::move(start).error());
        // Passes the original query, because match_context lower-cases it itself.
        hits.push_back({std::move(*id), std::move(*title), match_context(*text, query), time_label(*start)});
    }
    return hits;
}

}  // namespace velmaris::database::repositories

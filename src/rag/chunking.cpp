/*
 * Builds and stores the chunks that search runs over. load_meeting_transcript picks the text.
 * chunk_text trims it, splits it into sentence units and packs them into chunks of about
 * chunk_size × 4 bytes. Each new chunk starts with whole trailing sentences of up to overlap × 4
 * bytes, and any sentence longer than a chunk is cut between words. chunk_meeting then numbers the
 * pieces, estimates their byte offsets and saves them together. Sizes are UTF-8 byte counts, and
 * scanning goes by code point so cuts fall between characters.
 */
#include "rag/chunking.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/unicode.hpp"
#include "core/uuid.hpp"
#include "database/models.hpp"
#include "database/repositories/meeting_chunks.hpp"
#include "records/speaker_labels.hpp"

namespace velmaris::rag {
namespace {

using database::sql::Result;
namespace unicode = core::unicode;

constexpr std::string_view kTarget = "app_lib::rag::chunking";

bool is_sentence_mark(char32_t c) { return c == '.' || c == '!' || c == '?'; }

// Whether the character at `offset` is white space (false at the end).
bool white_space_at(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) return false;
    return unicode::is_white_space(unicode::next_code_point(text, offset));
}

// Splits on any Unicode white space and keeps each word's bytes as they are; runs of white space
// yield no empty words.
std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = unicode::next_code_point(text, i);
        if (unicode::is_white_space(c)) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.append(text.substr(start, i - start));
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string join(const std::vector<std::string>& parts, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += ' ';
        out += parts[i];
    }
    return out;
}

void append_with_blank(std::string& target, std::string_view unit) {
    if (!target.empty() && target.back() != ' ') target += ' ';
    target += unit;
}

void push_trimmed(std::vector<std::string>& chunks, std::string_view chunk) {
    const auto trimmed = unicode::trim(chunk);
    if (!trimmed.empty()) chunks.emplace_back(trimmed);
}

// A unit longer than the chunk: pieces cut between words, each next piece
// starting with the last words of the one before (up to `keep` bytes).
void cut_by_words(std::vector<std::string>& chunks, std::string_view unit, std::size_t max, std::size_t keep) {
    std::string piece;
    std::vector<std::string> recent;
    for (auto& word : split_words(unit)) {
        // Example with max 900 and keep 224: when the next word would push the piece past 900
        // bytes, the piece is stored. The next piece restarts with the recent words, whose joined
        // length was held to 224 bytes or less.
        if (!piece.empty() && piece.size() + 1 + word.size() > max) {
            push_trimmed(chunks, piece);
            piece = join(recent);
            // Clearing here means the words carried over are not carried again into the piece
            // after.
            recent.clear();
        }
        if (!piece.empty()) piece += ' ';
        piece += word;
        recent.push_back(std::move(word));
        if (join(recent).size() > keep) recent.erase(recent.begin());
    }
    push_trimmed(chunks, piece);
}

// The whole sentences from the end of `overlap` that fit in `keep` bytes;
// one that does not fit is passed over for earlier ones.
std::string rebuild_overlap(std::string_view overlap, std::size_t keep) {
    // Example with keep 224 and sentences A (120 bytes), B (150), C (90). Walking back, C is
    // taken, B would reach 240 and is skipped, and A brings the total to 210, giving "A C".
    const auto units = split_sentences(overlap);
    std::string rebuilt;
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        if (rebuilt.size() + it->size() > keep) continue;
        rebuilt = rebuilt.empty() ? *it : *it + " " + rebuilt;
    }
    return rebuilt;
}

}  // namespace

Result<std::string> load_meeting_transcript(const database::sql::Pool& pool, const std::string& meeting_id) {
    // Rows come in audio start order; a null speaker is read as an empty optional.
    auto rows = pool.fetch_all(
        "SELECT speaker_id, transcript FROM transcripts WHERE meeting_id = ? ORDER BY audio_start_time ASC", meeting_id);
    if (!rows) return database::sql::fail(std::move(rows).error());
    std::vector<records::TranscriptLine> lines;
    bool has_speaker = false;
    for (const auto& row : *rows) {
        auto speaker = row.get<std::optional<std::string>>(0);
        auto text = row.get<std::string>(1);
        if (!speaker) return database::sql::fail(std::move(speaker).error());
        if (!text) return database::sql::fail(std::move(text).error());
        // A blank speaker name does not count, so rows with only blank speakers skip the labelled
        // form.
        if (*speaker && !unicode::trim(**speaker).empty()) has_speaker = true;
        lines.push_back({std::move(*speaker), std::move(*text)});
    }
    if (has_speaker) {
        auto names_row = pool.fetch_optional("SELECT speaker_names FROM meetings WHERE id = ?", meeting_id);
        if (!names_row) return database::sql::fail(std::move(names_row).error());
        std::optional<std::string> stored;
        if (*names_row) {
            auto value = (*names_row)->get<std::optional<std::string>>(0);
            if (!value) return database::sql::fail(std::move(value).error());
            stored = std::move(*value);
        }
        // Speaker names stored on the meeting row, if any, label the lines; a blank labelled
        // result falls through to the next source.
        auto labelled = records::format_transcript_with_speakers(lines, records::parse_speaker_names(stored));
        if (!unicode::trim(labelled).empty()) {
            core::log::info(kTarget, "Using speaker-labeled transcript ({} segments) for meeting_id: {}", lines.size(),
                            meeting_id);
            return labelled;
        }
    }
    // Only one stored row is read, and its text is returned even when empty.
    auto stored = pool.fetch_optional("SELECT transcript_text FROM transcript_chunks WHERE meeting_id = ?", meeting_id);
    if (!stored) return database::sql::fail(std::move(stored).error());
    if (*stored) {
        auto text = (*stored)->get<std::string>(0);
        if (!text) return database::sql::fail(std::move(text).error());
        core::log::info(kTarget, "Found transcript in transcript_chunks for meeting_id: {}", meeting_id);
        return std::move(*text);
    }
    core::log::info(kTarget, "Fetching transcript segments from transcripts table for meeting_id: {}", meeting_id);
    if (!lines.empty()) {
        std::string joined;
        for (const auto& line : lines) {
            if (&line != &lines.front()) joined += ' ';
            joined += line.text;
        }
        core::log::info(kTarget, "Concatenated {} transcript segments for meeting_id: {}", lines.size(), meeting_id);
        return joined;
    }
    core::log::error(kTarget, "No transcript found for meeting_id: {}", meeting_id);
    // Reached when there are no segment rows and no stored text.
    return database::sql::fail(database::sql::Error::row_not_found());
}

// Example: "Hi. Version 2.5 is out!Yes" gives "Hi." and "Version 2.5 is out!Yes", because the
// marks in 2.5 and out!Yes are not followed by white space.
std::vector<std::string> split_sentences(std::string_view text) {
    std::vector<std::string> units;
    std::string current;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = unicode::next_code_point(text, i);
        current.append(text.substr(start, i - start));
        if (!is_sentence_mark(c) || !(i >= text.size() || white_space_at(text, i))) continue;
        push_trimmed(units, current);
        current.clear();
        while (white_space_at(text, i)) unicode::next_code_point(text, i);
    }
    push_trimmed(units, current);
    return units;
}

// With the default config a chunk holds about 900 bytes and carries up to 224 into the next; a
// trimmed text of 900 bytes or less is one chunk, and blank text gives none.
std::vector<std::string> chunk_text(std::string_view text, const ChunkConfig& config) {
    const std::size_t max = config.chunk_size * kBytesPerToken;
    const std::size_t keep = config.overlap * kBytesPerToken;
    const auto trimmed = unicode::trim(text);
    if (trimmed.empty()) return {};
    if (trimmed.size() <= max) return {std::string(trimmed)};

    std::vector<std::string> chunks;
    std::string current;
    std::string overlap;
    for (const auto& unit : split_sentences(trimmed)) {
        // A sentence longer than a chunk stores what was gathered, is cut by words, and clears the
        // overlap so the next chunk does not repeat it.
        if (unit.size() > max) {
            if (!current.empty()) push_trimmed(chunks, current);
            current.clear();
            cut_by_words(chunks, unit, max, keep);
            overlap.clear();
            continue;
        }
        // The new chunk starts with the carried sentences, so it can exceed max by about the
        // overlap size.
        if (current.size() + unit.size() > max) {
            push_trimmed(chunks, current);
            current = std::move(overlap);
            overlap.clear();
        }
        append_with_blank(current, unit);
        append_with_blank(overlap, unit);
        if (overlap.size() > keep) overlap = rebuild_overlap(overlap, keep);
    }
    push_trimmed(chunks, current);
    return chunks;
}

std::string chunk_metadata(std::size_t start, std::size_t length) {
    // Example: start 676 and length 900 give char_end 1576, char_start 676 and an estimate of 225
    // tokens.
    return fmt::format(R"({{"char_end":{},"char_start":{},"token_count_estimate":{}}})", start + length, start,
                       length / kBytesPerToken);
}

Result<std::size_t> chunk_meeting(const database::sql::Pool& pool, const std::string& meeting_id) {
    core::log::info(kTarget, "Starting chunking for meeting_id: {}", meeting_id);
    auto text = load_meeting_transcript(pool, meeting_id);
    if (!text) return database::sql::fail(std::move(text).error());
    if (text->empty()) {
        core::log::warn(kTarget, "No transcript text found for meeting_id: {}", meeting_id);
        return std::size_t{0};
    }
    core::log::info(kTarget, "Retrieved transcript ({} chars) for meeting_id: {}", text->size(), meeting_id);
    const ChunkConfig config;
    const auto pieces = chunk_text(*text, config);
    core::log::info(kTarget, "Created {} text chunks for meeting_id: {}", pieces.size(), meeting_id);

    const std::string created_at = database::DateTimeUtc::now().to_sql_text();
    const std::size_t keep = config.overlap * kBytesPerToken;
    std::vector<database::repositories::MeetingChunk> rows;
    std::size_t start = 0;
    for (const auto& piece : pieces) {
        rows.push_back({core::new_uuid_v4(), meeting_id, static_cast<std::int64_t>(rows.size()), piece, std::nullopt,
                        std::nullopt, std::nullopt, chunk_metadata(start, piece.size()), created_at});
        // Offsets assume each chunk overlaps the previous one by keep bytes. With keep 224,
        // 900-byte pieces start at 0, 676 and 1352, and a piece shorter than keep does not advance
        // the start.
        start += piece.size() - std::min(keep, piece.size());
    }
    if (auto saved = database::repositories::MeetingChunksRepository::save_chunks(pool, meeting_id, rows); !saved)
        return database::sql::fail(std::move(saved).error());
    core::log::info(kTarget, "Successfully saved {} chunks for meeting_id: {}", rows.size(), meeting_id);
    return rows.size();
}

}  // namespace velmaris::rag

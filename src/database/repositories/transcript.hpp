// The transcript search of the meeting library: every transcript segment
// whose text contains the query, as a hit with a snippet around the match
// and the segment's start time as a label.
//
// The statement folds the case of A to Z only (the engine's LOWER and LIKE),
// while the query is lower-cased in full; the query's % and _ act as LIKE
// wildcards. Stateless; errors are the access layer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "database/sql/pool.hpp"
#include "records/lecture_records.hpp"

namespace velmaris::database::repositories {

// One hit: the meeting's id and title, the snippet and the time label.
struct TranscriptSearchHit {
    std::string id;
    std::string title;
    std::string match_context;
    std::string timestamp;
    friend bool operator==(const TranscriptSearchHit&, const TranscriptSearchHit&) = default;
};

struct TranscriptsRepository {
    // Writes one row per segment, in list order, in one transaction, each
    // under a new "transcript-<uuid>" id (the segment's own id is not kept).
    // A blank meeting id: "meeting_id cannot be empty". Answers the rows written.
    static sql::Result<std::size_t> save_transcripts(const sql::Pool& pool, std::string_view meeting_id,
                                                     const std::vector<records::TranscriptSegment>& segments);

    // Sets the cleaned text of the numbered segment (the raw text stays);
    // true when a segment was changed.
    static sql::Result<bool> update_cleaned_text(const sql::Pool& pool, std::string_view meeting_id,
                                                 std::int64_t sequence_id, std::string_view cleaned_text);

    // Every matching segment of every meeting, in the database's order. A
    // blank query gives no hits without touching the database.
    static sql::Result<std::vector<TranscriptSearchHit>> search_transcripts(const sql::Pool& pool,
                                                                            std::string_view query);

    // The text around the first occurrence of the query (both lower-cased in
    // full): 100 bytes before it to 100 bytes after it, each bound moved out
    // to a character boundary, with "..." where text was cut off. Without an
    // occurrence: the first 200 characters. Always valid UTF-8 for valid input.
    static std::string match_context(std::string_view text, std::string_view query);

    // "[MM:SS]" from whole seconds (minutes at least two digits), "[--:--]" without a time.
    static std::string time_label(const std::optional<double>& start_seconds);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::TranscriptSearchHit, "TranscriptSearchHit",
                    required("id", &S::id), required("title", &S::title),
                    required("matchContext", &S::match_context), required("timestamp", &S::timestamp));

// A meeting's transcript cut into overlapping chunks of about 900 bytes and
// stored in `meeting_chunks`, replacing the meeting's previous set at once.
//
//   auto written = rag::chunk_meeting(pool, "m1");   // number of chunks, or the SQL error
//
// Lengths are UTF-8 bytes (one token counts as 4 bytes). Each chunk after a
// cut between sentences starts with whole sentences from the end of the one
// before, so consecutive chunks overlap and never leave a gap. Log target:
// app_lib::rag::chunking.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database/sql/pool.hpp"

namespace velmaris::rag {

struct ChunkConfig {
    std::size_t chunk_size = 225;  // tokens
    std::size_t overlap = 56;      // tokens
};

inline constexpr std::size_t kBytesPerToken = 4;

// Speaker-labelled lines when a row names a speaker; else the meeting's
// stored `transcript_chunks` text (even empty); else the rows joined by
// blanks; else the row-not-found error.
database::sql::Result<std::string> load_meeting_transcript(const database::sql::Pool& pool,
                                                           const std::string& meeting_id);

// Units end after '.', '!' or '?' followed by white space or the end of the text.
std::vector<std::string> split_sentences(std::string_view text);

std::vector<std::string> chunk_text(std::string_view text, const ChunkConfig& config = {});

// `{"char_end":…,"char_start":…,"token_count_estimate":…}` of a chunk.
std::string chunk_metadata(std::size_t start, std::size_t length);

// An empty transcript text returns 0 and keeps the meeting's rows; white
// space alone saves an empty set.
database::sql::Result<std::size_t> chunk_meeting(const database::sql::Pool& pool, const std::string& meeting_id);

}  // namespace velmaris::rag

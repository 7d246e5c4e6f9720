// A meeting's full transcript text as handed to summarisation, with the
// model and chunking parameters used: one row per meeting of
// `transcript_chunks`. Stateless; errors are the access layer's.
// Log target: app_lib::database::repositories::transcript_chunk.
#pragma once

#include <cstdint>
#include <string_view>

#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

struct TranscriptChunkRepository {
    // Writes (or replaces: every written column, `created_at` included) the
    // meeting's row; `meeting_name` is left as it is. Answers the rows changed.
    static sql::Result<std::uint64_t> save_transcript_data(const sql::Pool& pool, std::string_view meeting_id,
                                                           std::string_view transcript_text, std::string_view model,
                                                           std::string_view model_name, std::int32_t chunk_size,
                                                           std::int32_t overlap);
};

}  // namespace velmaris::database::repositories

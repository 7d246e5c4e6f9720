// Ranking a meeting's chunks against a question: a vector score (dot product
// of the chunk's embedding with the question's) mixed with a BM25 keyword
// score squashed into [0, 1). Chunks without an embedding are never returned
// but count in the keyword statistics.
//
//   auto hits = rag::search_meeting_chunks(pool, "m1", "What was decided?", SearchConfig{.top_k = 10});
//
// The question embedding comes from current_embedding_source(); by default
// there is none and every search fails with that source's error before it
// reads a chunk. Scores are 32-bit floats. Log target: app_lib::rag::search.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/repositories/meeting_chunks.hpp"
#include "rag/embeddings.hpp"

namespace velmaris::rag {

using database::repositories::MeetingChunk;

struct SearchConfig {
    std::size_t top_k = 5;
    float similarity_threshold = 0.25F;
    float vector_weight = 0.5F;
    float bm25_k1 = 1.5F;
    float bm25_b = 0.75F;
    bool use_hybrid = true;
};

struct SearchResult {
    MeetingChunk chunk;
    float similarity_score = 0;
    float vector_score = 0;
    float keyword_score = 0;
};

// Highest score first, at most top_k; equal scores keep chunk_index order.
EmbeddingResult<std::vector<SearchResult>> search_meeting_chunks(const database::sql::Pool& pool,
                                                                 const std::string& meeting_id, std::string_view query,
                                                                 std::optional<SearchConfig> config = std::nullopt);

// In chunk_index order. A blank id is refused without a query.
database::sql::Result<std::vector<MeetingChunk>> get_chunks_by_meeting(const database::sql::Pool& pool,
                                                                       const std::string& meeting_id);

// Lower-cased pieces split at white space and ASCII punctuation, pieces
// under 2 bytes and stop words dropped; repeats kept.
std::vector<std::string> tokenize(std::string_view text);

// The keyword statistics of one meeting's chunks, computed once per search.
class KeywordIndex {
public:
    explicit KeywordIndex(const std::vector<MeetingChunk>& chunks);
    // The squashed BM25 score of chunk `position` (in the order given).
    float score(const std::vector<std::string>& query_tokens, std::size_t position, float k1, float b) const;
    // Any token list scored against these statistics.
    float score_tokens(const std::vector<std::string>& query_tokens, const std::vector<std::string>& document,
                       float k1, float b) const;

private:
    std::vector<std::vector<std::string>> tokens_;
    std::unordered_map<std::string, std::size_t> document_frequency_;
    float average_length_ = 0;
};

// One chunk's score against all of the meeting's chunks.
float keyword_score(const std::vector<std::string>& query_tokens, std::string_view chunk_text,
                    const std::vector<MeetingChunk>& all_chunks, float k1, float b);

}  // namespace velmaris::rag

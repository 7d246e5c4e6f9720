/*
 * Ranks one meeting's chunks against a question by mixing a dot-product vector score with a BM25
 * keyword score squashed into [0, 1). search_meeting_chunks embeds the query first, then loads the
 * chunks. When hybrid is on, it builds one KeywordIndex over all of them. It then scores each
 * chunk whose embedding can be read and matches the query's length, drops scores under the
 * threshold, sorts by score and keeps top_k. KeywordIndex keeps each chunk's token list by
 * position, so score() must be given positions from the same vector the index was built from.
 * keyword_score builds a fresh index on every call.
 */
#include "rag/search.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "api/api_support.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"

namespace velmaris::rag {
namespace {

constexpr std::string_view kTarget = "app_lib::rag::search";

// Built once, on first use, as a function-local static; tokens are lower-cased before the lookup,
// so every entry must be lower case.
const std::unordered_set<std::string_view>& stop_words() {
    static const std::unordered_set<std::string_view> words{
        "a",     "an",   "and",  "are",   "as",   "at",   "be",    "by",    "for",  "from",   "has",
        "he",    "in",   "is",   "it",    "its",  "of",   "on",    "that",  "the",  "to",     "was",
        "will",  "with", "this", "but",   "they", "have", "had",   "what",  "when", "where",  "who",
        "which", "why",  "how",  "all",   "any",  "both", "each",  "few",   "more", "most",   "other",
        "some",  "such", "than", "too",   "very", "can",  "just",  "should", "now", "does",   "do",
        "did",   "his",  "her",  "my",    "our",  "their"};
    return words;
}

// Covers the printable ASCII characters that are neither letters, digits nor space, including
// underscore, so "snake_case" splits into "snake" and "case".
bool is_ascii_punctuation(char32_t c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Each ASCII apostrophe and each occurrence of the three-byte sequence becomes one space, so
// "don't" becomes "don t" and tokenize then drops the one-byte "t".
std::string replace_apostrophes(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            out += ' ';
        } else if (text.compare(i, 3, "\xE2\x80\x99") == 0) {
            out += ' ';
            // Skips the sequence's last two bytes; the loop's ++i moves past the first.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Formats tokens for the log only, e.g. {"budget", "owner"} gives ["budget", "owner"].
std::string quoted_list(const std::vector<std::string>& tokens) {
    std::string out = "[";
    for (std::size_t i = 0; i < tokens.size(); ++i) out += fmt::format("{}\"{}\"", i ? ", " : "", tokens[i]);
    return out + "]";
}

std::string preview(std::string_view text, std::size_t characters) {
    return fmt::format("\"{}...\"", api::first_characters(text, characters));
}

// Reads b only up to a.size(); the caller checks that both lengths match before calling.
float dot(const std::vector<float>& a, const std::vector<float>& b) {
    float sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
    return sum;
}

}  // namespace

std::vector<std::string> tokenize(std::string_view text) {
    // Lower-casing comes before the stop-word check, so "The" is dropped like "the".
    const std::string prepared = replace_apostrophes(core::unicode::to_lower(text));
    std::vector<std::string> tokens;
    std::string piece;
    auto finish = [&] {
        // The length test counts bytes, not characters, so a single two-byte letter is kept; e.g.
        // "It's Q3" gives "it" (stop word, dropped), "s" (too short), "q3" (kept).
        if (piece.size() >= 2 && !stop_words().contains(piece)) tokens.push_back(piece);
        piece.clear();
    };
    for (std::size_t i = 0; i < prepared.size();) {
        const std::size_t start = i;
        // next_code_point moves i past one code point, and the bytes from start to i are copied
        // unchanged, so multi-byte letters stay whole.
        const char32_t c = core::unicode::next_code_point(prepared, i);
        if (core::unicode::is_white_space(c) || is_ascii_punctuation(c)) finish();
        else piece.append(prepared, start, i - start);
    }
    finish();
    return tokens;
}

KeywordIndex::KeywordIndex(const std::vector<MeetingChunk>& chunks) {
    std::size_t total = 0;
    for (const auto& chunk : chunks) {
        tokens_.push_back(tokenize(chunk.text_content));
        total += tokens_.back().size();
        // Deduplicating first makes document_frequency_ count chunks containing a term, not its
        // occurrences.
        const std::unordered_set<std::string> distinct(tokens_.back().begin(), tokens_.back().end());
        for (const auto& token : distinct) ++document_frequency_[token];
    }
    // With no chunks the average stays 0.
    if (!chunks.empty()) average_length_ = static_cast<float>(total) / static_cast<float>(chunks.size());
}

float KeywordIndex::score(const std::vector<std::string>& query_tokens, std::size_t position, float k1, float b) const {
    return score_tokens(query_tokens, tokens_[position], k1, b);
}

float KeywordIndex::score_tokens(const std::vector<std::string>& query_tokens, const std::vector<std::string>& document,
                                 float k1, float b) const {
    const auto n = static_cast<float>(tokens_.size());
    const auto dl = static_cast<float>(document.size());
    // An empty index falls back to the document's own length, so the length ratio becomes 1.
    const float avgdl = tokens_.empty() ? dl : average_length_;
    float s = 0;
    for (const auto& term : query_tokens) {
        const auto tf = static_cast<float>(std::count(document.begin(), document.end(), term));
        if (tf == 0) continue;
        const auto found = document_frequency_.find(term);
        const float df = found == document_frequency_.end() ? 0.0F : static_cast<float>(found->second);
        // Example: 4 chunks, term in 1 gives log(3.5 / 1.5 + 1) ≈ 1.20; a term absent from the
        // index (df 0) gets the largest weight.
        const float idf = std::log((n - df + 0.5F) / (df + 0.5F) + 1.0F);
        s += idf * (k1 + 1.0F) * tf / (tf + k1 * (1.0F - b + b * dl / avgdl));
    }
    // Squashes any sum into [0, 1): s = 2 gives 0.5, s = 6 gives 0.75, and no matching term gives
    // 0.
    return s / (2.0F + s);
}

float keyword_score(const std::vector<std::string>& query_tokens, std::string_view chunk_text,
                    const std::vector<MeetingChunk>& all_chunks, float k1, float b) {
    return KeywordIndex(all_chunks).score_tokens(query_tokens, tokenize(chunk_text), k1, b);
}

database::sql::Result<std::vector<MeetingChunk>> get_chunks_by_meeting(const database::sql::Pool& pool,
                                                                       const std::string& meeting_id) {
    return database::repositories::MeetingChunksRepository::get_chunks(pool, meeting_id);
}

EmbeddingResult<std::vector<SearchResult>> search_meeting_chunks(const database::sql::Pool& pool,
                                                                 const std::string& meeting_id, std::string_view query,
                                                                 std::optional<SearchConfig> given) {
    const SearchConfig config = given.value_or(SearchConfig{});
    core::log::info(kTarget, "Starting vector search for meeting_id: {} with query: \"{}\"", meeting_id, query);
    auto query_embedding = current_embedding_source()->embed_query(query);
    // An embedding failure is returned as-is, before the database is read.
    if (!query_embedding) return std::unexpected(std::move(query_embedding).error());

    auto chunks = get_chunks_by_meeting(pool, meeting_id);
    // Database failures are reported as EmbeddingError::DatabaseError carrying the database text.
    if (!chunks) return std::unexpected(EmbeddingError{EmbeddingError::DatabaseError, chunks.error().text()});
    if (chunks->empty()) {
        core::log::warn(kTarget, "No chunks found for meeting_id: {}", meeting_id);
        return std::vector<SearchResult>{};
    }
    core::log::info(kTarget, "Loaded {} chunks for meeting_id: {}", chunks->size(), meeting_id);

    std::vector<std::string> query_tokens;
    std::optional<KeywordIndex> index;
    if (config.use_hybrid) {
        query_tokens = tokenize(query);
        // The index covers every loaded chunk, including those skipped below for lacking an
        // embedding, so they still affect df and the average length.
        index.emplace(*chunks);
        core::log::info(kTarget, "Hybrid search enabled (vector weight: {:.1f}%, BM25 weight: {:.1f}%)",
                        100.0F * config.vector_weight, 100.0F * (1.0F - config.vector_weight));
        core::log::info(kTarget, "Query tokens: {}", quoted_list(query_tokens));
    } else {
        core::log::info(kTarget, "Pure vector search mode");
    }

    std::vector<SearchResult> results;
    std::size_t skipped = 0;
    for (std::size_t position = 0; position < chunks->size(); ++position) {
        const auto& chunk = (*chunks)[position];
        if (!chunk.embedding) {
            ++skipped;
            continue;
        }
        auto embedding = bytes_to_embedding(*chunk.embedding);
        // Turning a length mismatch into an error sends it down the same log-and-skip path, so
        // `skipped` counts missing, unreadable and mismatched embeddings alike.
        if (embedding && embedding->size() != query_embedding->size()) {
            // Vectors of another model cannot be compared: left out like an unreadable blob.
            embedding = std::unexpected(EmbeddingError{EmbeddingError::InvalidDimensions, {},
                                                       query_embedding->size(), embedding->size()});
        }
        if (!embedding) {
            core::log::error(kTarget, "Failed to deserialize embedding for chunk {} (index {}): {}", chunk.id,
                             chunk.chunk_index, embedding.error().display());
            ++skipped;
            continue;
        }
        const float vector_score = dot(*query_embedding, *embedding);
        float keyword = 0;
        float final_score = vector_score;
        if (config.use_hybrid) {
            keyword = index->score(query_tokens, position, config.bm25_k1, config.bm25_b);
            // With the default weight 0.5, keyword 0.5 and vector 0.8 give 0.65.
            final_score = keyword * (1.0F - config.vector_weight) + vector_score * config.vector_weight;
        }
        // Written as a negated >= so that a NaN score is also dropped.
        if (!(final_score >= config.similarity_threshold)) continue;
        core::log::info(kTarget, "Chunk {} (index {}) - final: {:.4f} (vector: {:.4f}, BM25: {:.4f}) - preview: {}",
                        chunk.id, chunk.chunk_index, final_score, vector_score, keyword,
                        preview(chunk.text_content, 80));
        results.push_back({chunk, final_score, vector_score, keyword});
    }
    if (skipped > 0)
        core::log::warn(kTarget, "Skipped {} chunks without embeddings for meeting_id: {}", skipped, meeting_id);

    // stable_sort keeps equal scores in the order the chunks were loaded.
    std::stable_sort(results.begin(), results.end(),
                     [](const SearchResult& a, const SearchResult& b) { return a.similarity_score > b.similarity_score; });
    // top_k = 0 empties the list.
    if (results.size() > config.top_k) results.resize(config.top_k);

    core::log::info(kTarget, "📊 Final top-{} results after sorting:", config.top_k);
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& r = results[i];
        if (config.use_hybrid) {
            core::log::info(kTarget, "  {}. Chunk {} (index {}) - final: {:.4f} (vector: {:.4f}, BM25: {:.4f})", i + 1,
                            r.chunk.id, r.chunk.chunk_index, r.similarity_score, r.vector_score, r.keyword_score);
            core::log::info(kTarget, "     Preview: {}", preview(r.chunk.text_content, 100));
        } else {
            core::log::info(kTarget, "  {}. Chunk {} (index {}) - score: {:.4f}", i + 1, r.chunk.id, r.chunk.chunk_index,
                            r.similarity_score);
        }
    }
    if (results.empty()) {
        core::log::warn(kTarget, "No chunks above similarity threshold ({}) for meeting_id: {} and query: \"{}\"",
                        config.similarity_threshold, meeting_id, query);
    } else if (config.use_hybrid) {
        core::log::info(kTarget, "✅ Found {} relevant chunks (hybrid scores: {:.3f} to {:.3f}) for query: \"{}\"",
                        results.size(), results.front().similarity_score, results.back().similarity_score, query);
    } else {
        core::log::info(kTarget, "Found {} relevant chunks (scores: {:.3f} to {:.3f}) for meeting_id: {}",
                        results.size(), results.front().similarity_score, results.back().similarity_score, meeting_id);
    }
    return results;
}

}  // namespace velmaris::rag

/*
 * Turns a meeting's stored chunks into embedding vectors and converts vectors to and from stored
 * bytes. embed_meeting asks the current source for each chunk's vector and writes it through the
 * chunk repository as raw float bytes, which bytes_to_embedding can read back. The source sits in
 * one process-wide slot behind a mutex. Until set_embedding_source installs one,
 * current_embedding_source fills the slot with a default whose every query fails.
 */
#include "rag/embeddings.hpp"

#include <bit>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "database/repositories/meeting_chunks.hpp"

namespace velmaris::rag {
namespace {

// The default source. It ignores the text and fails with ApiRequestFailed carrying
// kSemanticSearchUnavailable. embed_meeting recognises it by its type and reports
// kIndexingUnavailable instead.
class UnavailableSource final : public EmbeddingSource {
public:
    EmbeddingResult<std::vector<float>> embed_query(std::string_view) const override {
        return std::unexpected(EmbeddingError{EmbeddingError::ApiRequestFailed, std::string(kSemanticSearchUnavailable)});
    }
};

// Guards the slot below. The slot is a function-local static, so it is built on first use.
std::mutex source_lock;
std::shared_ptr<const EmbeddingSource>& source_cell() {
    static std::shared_ptr<const EmbeddingSource> source;
    return source;
}

// Both conversions copy the native float bytes with memcpy, so the build refuses targets whose
// byte order would not match the stored little-endian blobs.
static_assert(std::endian::native == std::endian::little, "the blob format is little-endian");

}  // namespace

// The two numeric kinds are built from expected and actual; every other kind prefixes text. For
// example, InvalidDimensions with expected 3 and actual 2 gives "Invalid embedding dimensions:
// expected 3, got 2".
std::string EmbeddingError::display() const {
    switch (kind) {
        case ModelNotAvailable: return "Embedding model not available: " + text;
        case ApiRequestFailed: return "API request failed: " + text;
        case NetworkTimeout: return fmt::format("Network timeout after {} seconds", expected);
        case SerializationFailed: return "Failed to serialize/deserialize embedding: " + text;
        case DatabaseError: return "Database error: " + text;
        case InvalidDimensions: return fmt::format("Invalid embedding dimensions: expected {}, got {}", expected, actual);
    }
    return text;
}

// The default-source check comes before any read, so without an installed source no chunk row is
// touched.
EmbeddingResult<EmbeddingStats> embed_meeting(const database::sql::Pool& pool, const std::string& meeting_id) {
    const auto source = current_embedding_source();
    if (dynamic_cast<const UnavailableSource*>(source.get()))
        return std::unexpected(EmbeddingError{EmbeddingError::ApiRequestFailed, std::string(kIndexingUnavailable)});
    auto chunks = database::repositories::MeetingChunksRepository::get_chunks(pool, meeting_id);
    if (!chunks) return std::unexpected(EmbeddingError{EmbeddingError::DatabaseError, chunks.error().text()});
    if (chunks->empty())
        return std::unexpected(
            EmbeddingError{EmbeddingError::ApiRequestFailed, "No chunks found for meeting " + meeting_id});
    EmbeddingStats stats;
    const auto model = source->model_name();
    // A chunk the source fails on is recorded and skipped. A failed write instead ends the whole
    // job with DatabaseError, and the chunks written before it keep their new vectors.
    for (const auto& chunk : *chunks) {
        auto vector = source->embed_query(chunk.text_content);
        if (!vector) {
            stats.failures.push_back({chunk.id, vector.error().display()});
            ++stats.failure_count;
            continue;
        }
        // The model name is read once before the loop. The stored dimension is the vector's
        // length.
        auto stored = database::repositories::MeetingChunksRepository::set_embedding(
            pool, chunk.id, embedding_to_bytes(*vector), model, static_cast<std::int64_t>(vector->size()));
        if (!stored) return std::unexpected(EmbeddingError{EmbeddingError::DatabaseError, stored.error().text()});
        ++stats.success_count;
    }
    return stats;
}

// Every 4 bytes become one float: 12 bytes give 3 floats, while 10 bytes fail. Empty input gives
// an empty vector, and memcpy is skipped because the data pointers may be null.
EmbeddingResult<std::vector<float>> bytes_to_embedding(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() % 4 != 0) {
        return std::unexpected(EmbeddingError{
            EmbeddingError::SerializationFailed,
            fmt::format("Invalid byte length: {} (must be divisible by 4)", bytes.size())});
    }
    std::vector<float> vector(bytes.size() / 4);
    if (!bytes.empty()) std::memcpy(vector.data(), bytes.data(), bytes.size());
    return vector;
}

// The inverse of bytes_to_embedding: 3 floats give 12 bytes in native (little-endian) order.
std::vector<std::uint8_t> embedding_to_bytes(const std::vector<float>& vector) {
    std::vector<std::uint8_t> bytes(vector.size() * 4);
    if (!vector.empty()) std::memcpy(bytes.data(), vector.data(), bytes.size());
    return bytes;
}

std::shared_ptr<const EmbeddingSource> current_embedding_source() {
    std::lock_guard lock(source_lock);
    // Installs the default lazily, so callers never receive null. Callers get a shared copy, which
    // stays alive even if another thread replaces the slot.
    if (!source_cell()) source_cell() = std::make_shared<UnavailableSource>();
    return source_cell();
}

void set_embedding_source(std::shared_ptr<const EmbeddingSource> source) {
    std::lock_guard lock(source_lock);
    // A nullptr here makes the next current_embedding_source call install the default again.
    source_cell() = std::move(source);
}

}  // namespace velmaris::rag

/*
 * Maps text to a 256-value vector: each tokenizer word adds 1 at its FNV-1a hash modulo 256, then
 * the vector is divided by its Euclidean length.
 */
#include "test_host/hashed_embeddings.hpp"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "rag/search.hpp"

namespace velmaris::test_host {
namespace {

std::uint32_t fnv1a(std::string_view word) {
    std::uint32_t hash = 2166136261U;
    for (const unsigned char c : word) hash = (hash ^ c) * 16777619U;
    return hash;
}

}  // namespace

rag::EmbeddingResult<std::vector<float>> HashedWords::embed_query(std::string_view text) const {
    std::vector<float> vector(kDimensions);
    for (const auto& word : rag::tokenize(text)) vector[fnv1a(word) % kDimensions] += 1;
    float length = 0;
    for (const float x : vector) length += x * x;
    // Text with no words stays all zeros, so no division by zero happens.
    if (length > 0)
        for (float& x : vector) x /= std::sqrt(length);
    return vector;
}

}  // namespace velmaris::test_host

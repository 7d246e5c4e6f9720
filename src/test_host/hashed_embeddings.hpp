// A deterministic embedding source for the browser tests: each word of the
// search's tokenizer is hashed into one of a fixed number of dimensions and
// the counts are scaled to unit length, so texts sharing words score close.
// The test host installs it on request (VELMARIS_TEST_EMBEDDINGS=hashed);
// the program itself has no embedding source.
#pragma once

#include <cstddef>

#include "rag/embeddings.hpp"

namespace velmaris::test_host {

class HashedWords final : public rag::EmbeddingSource {
public:
    static constexpr std::size_t kDimensions = 256;
    rag::EmbeddingResult<std::vector<float>> embed_query(std::string_view text) const override;
    std::string model_name() const override { return "hashed-words-256"; }
};

}  // namespace velmaris::test_host

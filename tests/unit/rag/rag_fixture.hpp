// Two meetings on a migrated database, chunked through the command and given
// bag-of-words embeddings, a settings row pointing at the fake providers,
// and a question source that embeds questions the same way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/llm_providers.hpp"
#include "rag/embeddings.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::rag::testing {

inline constexpr std::string_view kApiKey = "sk-secret-key-123";

// Counts of five topic words, scaled to unit length.
class BagOfWords final : public EmbeddingSource {
public:
    static std::vector<float> vector_of(std::string_view text);
    EmbeddingResult<std::vector<float>> embed_query(std::string_view query) const override { return vector_of(query); }
};

class TwoMeetings : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    TwoMeetings();
    ~TwoMeetings() override;
    const database::sql::Pool& pool() const override { return db_.pool(); }

    void add_meeting(const std::string& id, const std::string& transcript) const;
    // Chunks the meeting through the command and stores an embedding for each chunk.
    void index(const std::string& id);
    std::vector<std::string> chunk_texts(const std::string& id) const;
    void use_provider(const std::string& provider) const;
    // Every log line and every request the fake received, joined.
    std::string all_requests() const;

    velmaris::testing::MigratedDatabase db_;
    velmaris::testing::HeadlessApp h;
    fakes::FakeLlmProviders fake;
    std::string alpha;  // budget sentences, then hiring sentences
    std::string beta;   // launch sentences
};

}  // namespace velmaris::rag::testing

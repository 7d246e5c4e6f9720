// Keyword tokens and BM25 on the worked example, and the hybrid search over
// stored chunks with a scripted question embedding: threshold, order, top_k,
// chunks without embeddings, and this edition's default source.
#include "rag/search.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::rag {
namespace {

using Tokens = std::vector<std::string>;

// Cases: both straight and curly apostrophes split words but an opening curly quote stays; the em
// dash does not split; a lone ASCII letter is dropped while two-byte "é" stays; non-ASCII capitals
// are lowered; stop words vanish; repeats are kept.
TEST(Tokenize, SplitsLowersAndDropsStopWordsAndSingleBytes) {
    const struct {
        std::string_view text;
        Tokens tokens;
    } cases[] = {
        {"What's the budget review?", {"budget", "review"}},
        {"Don't", {"don"}},
        {"Don\u2019t STOP", {"don", "stop"}},
        {"\u2018quoted' word", {"\u2018quoted", "word"}},
        {"cost\u2014benefit, é a", {"cost\u2014benefit", "é"}},
        {"ÄRGER über Öl", {"ärger", "über", "öl"}},
        {"the a is of to", {}},
        {"budget budget", {"budget", "budget"}},
    };
    for (const auto& c : cases) EXPECT_EQ(tokenize(c.text), c.tokens) << c.text;
}

// Builds a chunk of meeting m1; the embedding is stored as bytes only when given, so chunks
// without one exercise the skip path.
MeetingChunk chunk(std::string id, std::int64_t index, std::string text,
                   std::optional<std::vector<float>> embedding = std::nullopt) {
    MeetingChunk c;
    c.id = std::move(id);
    c.meeting_id = "m1";
    c.chunk_index = index;
    c.text_content = std::move(text);
    if (embedding) c.embedding = embedding_to_bytes(*embedding);
    c.created_at = "2026-06-01T09:00:00+00:00";
    return c;
}

// Chunk a holds both query tokens, chunk b only budget, so a scores higher; the free function must
// agree with the index.
TEST(KeywordScore, WorkedExample) {
    const std::vector<MeetingChunk> chunks{chunk("a", 0, "The budget review is on Monday."),
                                           chunk("b", 1, "We agreed to cut the travel budget.")};
    const auto query = tokenize("What's the budget review?");
    const KeywordIndex index(chunks);
    EXPECT_NEAR(index.score(query, 0, 1.5F, 0.75F), 0.33031F, 1e-4);
    EXPECT_NEAR(index.score(query, 1, 1.5F, 0.75F), 0.07574F, 1e-4);
    EXPECT_NEAR(keyword_score(query, chunks[0].text_content, chunks, 1.5F, 0.75F), 0.33031F, 1e-4);
    // A repeated query token counts again.
    EXPECT_GT(index.score(tokenize("budget budget review"), 0, 1.5F, 0.75F), index.score(query, 0, 1.5F, 0.75F));
    // An empty query scores zero rather than failing.
    EXPECT_EQ(index.score({}, 0, 1.5F, 0.75F), 0.0F);
}

// Answers one fixed vector for every question.
class FixedQuestion final : public EmbeddingSource {
public:
    explicit FixedQuestion(std::vector<float> v) : vector_(std::move(v)) {}
    // Every question embeds to the same vector, so ranking depends only on each chunk's stored
    // vector and its words.
    EmbeddingResult<std::vector<float>> embed_query(std::string_view) const override { return vector_; }

private:
    std::vector<float> vector_;
};

class SearchTest : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    SearchTest() {
        run("INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m1', 'Sync', '2026-06-01', '2026-06-01')");
        set_embedding_source(std::make_shared<FixedQuestion>(std::vector<float>{1, 0}));
    }
    ~SearchTest() override { set_embedding_source(nullptr); }
    const database::sql::Pool& pool() const override { return db_.pool(); }
    void save(const std::vector<MeetingChunk>& chunks) const {
        ASSERT_TRUE(database::repositories::MeetingChunksRepository::save_chunks(pool(), "m1", chunks));
    }
    static std::vector<std::string> ids(const std::vector<SearchResult>& hits) {
        std::vector<std::string> out;
        for (const auto& h : hits) out.push_back(h.chunk.id);
        return out;
    }
    velmaris::testing::MigratedDatabase db_;
};

TEST_F(SearchTest, RanksByMixedScoreAboveTheThreshold) {
    // The question is (1,0): with half weight each, strong and tie get 0.9 × 0.5 = 0.45 and below
    // only 0.05. no-vector has no embedding and other-model has three numbers, which makes the two
    // skipped chunks in the log.
    save({chunk("plain", 0, "We talked about lunch.", std::vector<float>{0.4F, 0}),
          chunk("budget", 1, "The budget review is on Monday.", std::vector<float>{0.4F, 0}),
          chunk("strong", 2, "Unrelated words only.", std::vector<float>{0.9F, 0}),
          chunk("tie", 3, "Unrelated words again.", std::vector<float>{0.9F, 0}),
          chunk("no-vector", 4, "budget review budget review"),
          chunk("other-model", 5, "budget review", std::vector<float>{1, 0, 0}),
          chunk("below", 6, "Nothing here.", std::vector<float>{0.1F, 0})});
    velmaris::testing::LogCapture logs;
    const auto hits = search_meeting_chunks(pool(), "m1", "What's the budget review?", SearchConfig{.top_k = 10});
    ASSERT_TRUE(hits) << hits.error().display();
    // plain: 0.2 < 0.25, dropped; budget: 0.2 + keyword share; equal scores keep index order.
    EXPECT_EQ(ids(*hits), (std::vector<std::string>{"strong", "tie", "budget"}));
    EXPECT_FLOAT_EQ((*hits)[0].similarity_score, 0.45F);
    EXPECT_FLOAT_EQ((*hits)[0].keyword_score, 0.0F);
    EXPECT_GT((*hits)[2].keyword_score, 0.0F);
    EXPECT_TRUE(logs.contains("Skipped 2 chunks without embeddings for meeting_id: m1"));
    EXPECT_TRUE(logs.contains("Hybrid search enabled (vector weight: 50.0%, BM25 weight: 50.0%)"));
    EXPECT_TRUE(logs.contains("Query tokens: [\"budget\", \"review\"]"));

    // With hybrid off, words no longer count, so only the two 0.9 chunks remain once top_k is 2.
    const auto vector_only = search_meeting_chunks(pool(), "m1", "budget", SearchConfig{.top_k = 2, .use_hybrid = false});
    EXPECT_EQ(ids(vector_only.value()), (std::vector<std::string>{"strong", "tie"}));
    // top_k of zero gives an empty success, not an error.
    EXPECT_TRUE(search_meeting_chunks(pool(), "m1", "budget", SearchConfig{.top_k = 0}).value().empty());
}

TEST_F(SearchTest, EmptyMeetingsBlankIdsAndTheDefaultSource) {
    // A meeting with no stored chunks yields an empty success.
    EXPECT_TRUE(search_meeting_chunks(pool(), "m1", "anything").value().empty());
    // A whitespace-only id is refused as a database error.
    const auto blank = search_meeting_chunks(pool(), "  ", "anything");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().display(),
              "Database error: encountered unexpected or invalid data: meeting_id cannot be empty");

    // With no source set the default one is used, which fails; only the start message was logged
    // under the search target before that.
    set_embedding_source(nullptr);
    save({chunk("c", 0, "text", std::vector<float>{1, 0})});
    velmaris::testing::LogCapture logs;
    const auto unavailable = search_meeting_chunks(pool(), "m1", "anything");
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().display(),
              "API request failed: On-device embeddings are unavailable in this build; semantic search runs in the cloud.");
    EXPECT_EQ(logs.messages_of("app_lib::rag::search"),
              std::vector<std::string>{"Starting vector search for meeting_id: m1 with query: \"anything\""});
}

}  // namespace
}  // namespace velmaris::rag

// Sentence units, chunk boundaries (whole coverage, overlap, no gap), the
// metadata estimate, transcript assembly from each source and the chunk
// store's replacement rules, on a migrated database.
#include "rag/chunking.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/json.hpp"
#include "rag/embeddings.hpp"
#include "core/unicode.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::rag {
namespace {

using Units = std::vector<std::string>;

TEST(SplitSentences, EndsUnitsOnlyAtMarksFollowedBySpaceOrTheEnd) {
    const struct {
        std::string_view text;
        Units units;
    } cases[] = {
        {"Mr. Smith", {"Mr.", "Smith"}},
        {"Pi is 3.14 today.", {"Pi is 3.14 today."}},
        {"Wait... what", {"Wait...", "what"}},
        {"Really?! Yes", {"Really?!", "Yes"}},
        {"Hello.World", {"Hello.World"}},
        {"Hello. World", {"Hello.", "World"}},
        {"One.\n\n\tTwo!\u3000Three", {"One.", "Two!", "Three"}},  // any Unicode white space
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_sentences(c.text), c.units) << c.text;
}

// Sentences of about 60 bytes, numbered so that each is unique.
std::string sentences(int count, std::string_view word = "item") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Sentence " + std::to_string(i) + " talks about the " + std::string(word) + " in some detail here. ";
    return text;
}

std::string words(int count, std::string_view word) {
    std::string text;
    for (int i = 0; i < count; ++i) text += fmt::format("{}{:03} ", word, i);  // words of one length
    return text;
}

// Each chunk is a piece of the source; the next one starts inside or right
// at the end of the one before (never after a gap); together they reach the
// end of the text.
void expect_covering_without_gap(const std::string& source, const std::vector<std::string>& chunks) {
    ASSERT_FALSE(chunks.empty());
    const std::string text(core::unicode::trim(source));
    std::size_t previous_start = 0;
    std::size_t previous_end = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const auto at = text.find(chunks[i], i == 0 ? 0 : previous_start + 1);
        ASSERT_NE(at, std::string::npos) << "chunk " << i << " is not a piece of the text";
        if (i == 0) EXPECT_EQ(at, 0U);
        else EXPECT_LE(at, previous_end + 1) << "gap before chunk " << i;  // +1: the joining blank
        previous_start = at;
        previous_end = at + chunks[i].size();
    }
    EXPECT_EQ(previous_end, text.size());
}

TEST(ChunkText, ChunksCoverTheTextWithoutGaps) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"ordinary sentences", sentences(40)},
        {"one long unit without marks", words(300, "word")},
        {"long unit between sentences", sentences(8) + words(250, "w") + ". " + sentences(8)},
        {"three-byte characters", sentences(3) + words(150, "\u00e9t\u00e9") + ". " + sentences(20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chunks = chunk_text(c.text);
        EXPECT_GT(chunks.size(), 1U);
        expect_covering_without_gap(c.text, chunks);
        for (const auto& chunk : chunks) EXPECT_TRUE(core::unicode::is_valid_utf8(chunk));
    }
}

TEST(ChunkText, SizesAndOverlap) {
    EXPECT_TRUE(chunk_text("  \n ").empty());
    const std::string exact(900, 'x');
    EXPECT_EQ(chunk_text(" " + exact + " "), std::vector<std::string>{exact});

    const auto chunks = chunk_text(sentences(40));
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        // The overlap is whole sentences from the end of the previous chunk, at most 224 bytes.
        const auto first_unit = split_sentences(chunks[i]).front();
        EXPECT_NE(chunks[i - 1].find(first_unit), std::string::npos) << i;
        EXPECT_LE(chunks[i].size(), 900U + 1 + 224U);
    }

    // After a unit cut by words, the next chunk starts without overlap.
    const auto after_long = chunk_text(words(250, "w") + ". Next sentence here.");
    EXPECT_EQ(after_long.back(), "Next sentence here.");
    // The pieces of a long unit overlap by their last words (up to 224 bytes).
    const auto pieces = chunk_text(words(300, "word"));
    std::size_t shared = 0;
    for (std::size_t n = 1; n <= pieces[1].size(); ++n)
        if (pieces[0].ends_with(" " + pieces[1].substr(0, n)) && pieces[1][n] == ' ') shared = n;
    EXPECT_GT(shared, 150U);
    EXPECT_LE(shared, 224U);
}

TEST(ChunkText, MeasuresBytesNotCharacters) {
    std::string three_byte;
    for (int i = 0; i < 300; ++i) three_byte += "\u20ac";  // 900 bytes
    EXPECT_EQ(chunk_text(three_byte).size(), 1U);
    EXPECT_EQ(chunk_text(three_byte + "\u20ac").size(), 1U);  // one word: a chunk of its own length
    EXPECT_EQ(chunk_text(three_byte + " \u20ac").size(), 2U);
}

TEST(Embeddings, BlobReaderAndTheJobOfThisEdition) {
    EXPECT_EQ(bytes_to_embedding({}).value(), std::vector<float>{});
    const std::vector<float> vector{1.5F, -2.0F, 0.25F};
    EXPECT_EQ(bytes_to_embedding(embedding_to_bytes(vector)).value(), vector);
    const auto odd = bytes_to_embedding(std::vector<std::uint8_t>(10));
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error().display(), "Failed to serialize/deserialize embedding: Invalid byte length: 10 (must be divisible by 4)");
    EXPECT_EQ((EmbeddingError{EmbeddingError::InvalidDimensions, {}, 3, 2}).display(),
              "Invalid embedding dimensions: expected 3, got 2");
    EXPECT_EQ((EmbeddingError{EmbeddingError::NetworkTimeout, {}, 30}).display(), "Network timeout after 30 seconds");
}

class ChunkStoreTest : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    ChunkStoreTest() { add_meeting("m1"); }
    const database::sql::Pool& pool() const override { return db_.pool(); }

    void add_meeting(const std::string& id, const std::optional<std::string>& names = std::nullopt) const {
        run("INSERT INTO meetings (id, title, created_at, updated_at, speaker_names) VALUES (?, 'Sync', "
            "'2026-06-01T09:00:00+00:00', '2026-06-01T09:00:00+00:00', ?)",
            id, names);
    }
    void add_row(const std::string& id, const std::optional<std::string>& speaker, const std::string& text,
                 double start) const {
        run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, speaker_id, audio_start_time) VALUES "
            "(?, 'm1', ?, '00:00', ?, ?)",
            id, text, speaker, start);
    }
    void store_text(const std::string& text) const {
        run("INSERT OR REPLACE INTO transcript_chunks (meeting_id, meeting_name, transcript_text, model, model_name, "
            "created_at) VALUES ('m1', 'Sync', ?, 'm', 'm', '2026-06-01')",
            text);
    }
    std::int64_t chunk_count() const { return integer("SELECT COUNT(*) FROM meeting_chunks WHERE meeting_id = 'm1'"); }

    velmaris::testing::MigratedDatabase db_;
};

TEST_F(ChunkStoreTest, TranscriptAssemblyPrefersLabelledLinesThenStoredTextThenJoinedRows) {
    EXPECT_EQ(load_meeting_transcript(pool(), "m1").error().text(),
              "no rows returned by a query that expected to return at least one row");
    add_row("b", std::nullopt, "second", 2);
    add_row("a", std::nullopt, "first", 1);
    EXPECT_EQ(load_meeting_transcript(pool(), "m1").value(), "first second");
    store_text("the stored text");
    EXPECT_EQ(load_meeting_transcript(pool(), "m1").value(), "the stored text");
    run("UPDATE meetings SET speaker_names = '{\"SPEAKER_00\":\"Ana\"}' WHERE id = 'm1'");
    add_row("c", std::string("SPEAKER_00"), "third", 3);
    EXPECT_EQ(load_meeting_transcript(pool(), "m1").value(), "first\nsecond\nAna: third");
}

TEST_F(ChunkStoreTest, ChunkingReplacesTheSetAndWritesMetadata) {
    store_text(sentences(40));
    const auto written = chunk_meeting(pool(), "m1");
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_GT(*written, 2U);
    EXPECT_EQ(chunk_count(), static_cast<std::int64_t>(*written));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meeting_chunks WHERE embedding IS NULL AND embedding_model IS NULL"),
              chunk_count());
    EXPECT_EQ(integer("SELECT COUNT(DISTINCT created_at) FROM meeting_chunks"), 1);
    const auto created = text("SELECT created_at FROM meeting_chunks LIMIT 1").value();
    EXPECT_TRUE(created.ends_with("+00:00")) << created;
    const auto first = text("SELECT text_content FROM meeting_chunks WHERE chunk_index = 0").value();
    EXPECT_EQ(text("SELECT metadata FROM meeting_chunks WHERE chunk_index = 0"), chunk_metadata(0, first.size()));
    EXPECT_EQ(chunk_metadata(0, 890), R"({"char_end":890,"char_start":0,"token_count_estimate":222})");
    const auto second = core::Json::parse(text("SELECT metadata FROM meeting_chunks WHERE chunk_index = 1").value());
    EXPECT_EQ(second["char_start"], first.size() - 224);
    EXPECT_EQ(text("SELECT id FROM meeting_chunks WHERE chunk_index = 0")->size(), 36U);

    const auto old_id = text("SELECT id FROM meeting_chunks WHERE chunk_index = 0");
    ASSERT_TRUE(chunk_meeting(pool(), "m1"));
    EXPECT_EQ(chunk_count(), static_cast<std::int64_t>(*written));
    EXPECT_NE(text("SELECT id FROM meeting_chunks WHERE chunk_index = 0"), old_id);

    // An empty stored text keeps the rows; white space alone removes them.
    store_text("");
    EXPECT_EQ(chunk_meeting(pool(), "m1").value(), 0U);
    EXPECT_EQ(chunk_count(), static_cast<std::int64_t>(*written));
    store_text("  \n ");
    EXPECT_EQ(chunk_meeting(pool(), "m1").value(), 0U);
    EXPECT_EQ(chunk_count(), 0);
}

}  // namespace
}  // namespace velmaris::rag

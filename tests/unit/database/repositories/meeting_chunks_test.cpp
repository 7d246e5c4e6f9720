/*
 * Tests saving and reading a meeting's chunks, as well as the user-notes repository, all against
 * meeting m1, which the fixture constructor adds. save_chunks replaces the meeting's whole chunk
 * set, and a failed save leaves the earlier set in place. get_chunks returns the chunks sorted by
 * index, whatever order they were saved in.
 */
#include "database/repositories/meeting_chunks.hpp"

#include <gtest/gtest.h>

#include "database/repositories/user_notes.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;

class MeetingChunksTest : public RepositoryTest {
protected:
    MeetingChunksTest() { add_meeting("m1"); }
    // Builds a chunk for m1 with fixed text and no embedding or metadata; the index decides where
    // it appears in the read order.
    static MeetingChunk chunk(std::string id, std::int64_t index) {
        return MeetingChunk{std::move(id), "m1", index, "words", std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, "2026-01-05"};
    }
    std::vector<std::string> stored_ids() const {
        auto chunks = MeetingChunksRepository::get_chunks(pool(), "m1");
        EXPECT_TRUE(chunks);
        std::vector<std::string> ids;
        for (const auto& c : chunks.value_or(std::vector<MeetingChunk>{})) ids.push_back(c.id);
        return ids;
    }
};

TEST_F(MeetingChunksTest, SaveReplacesEveryChunkAndReadsComeInIndexOrder) {
    auto embedded = chunk("c", 1);
    // The blob holds a zero byte and a 255 byte, and the chunk read back must equal the saved one
    // field for field.
    embedded.embedding = sql::Blob{1, 2, 0, 255};
    embedded.embedding_model = "nomic";
    embedded.embedding_dimensions = 4;
    embedded.metadata = R"({"start":1})";
    ASSERT_TRUE(MeetingChunksRepository::save_chunks(pool(), "m1", {chunk("b", 2), embedded, chunk("a", 0)}));
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_EQ(MeetingChunksRepository::get_chunks(pool(), "m1")->at(1), embedded);

    // Each save drops the previous chunks, and saving an empty list leaves none.
    ASSERT_TRUE(MeetingChunksRepository::save_chunks(pool(), "m1", {chunk("x", 0), chunk("y", 1)}));
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"x", "y"}));
    ASSERT_TRUE(MeetingChunksRepository::save_chunks(pool(), "m1", {}));
    EXPECT_TRUE(stored_ids().empty());
}

TEST_F(MeetingChunksTest, AFailedSaveKeepsTheEarlierChunks) {
    ASSERT_TRUE(MeetingChunksRepository::save_chunks(pool(), "m1", {chunk("a", 0)}));
    // Two chunks sharing index 0 make the save fail, and chunk a is still stored afterwards.
    EXPECT_FALSE(MeetingChunksRepository::save_chunks(pool(), "m1", {chunk("p", 0), chunk("q", 0)}));
    EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a"}));

    // A blank meeting id is refused as invalid data before anything is written, and reading with
    // an empty id fails too.
    auto blank = MeetingChunksRepository::save_chunks(pool(), "  ", {chunk("z", 5)});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text(), "encountered unexpected or invalid data: meeting_id cannot be empty");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meeting_chunks"), 1);
    EXPECT_FALSE(MeetingChunksRepository::get_chunks(pool(), ""));
}

TEST_F(MeetingChunksTest, UserNotesKeepTheirIdAndCreationTimeAcrossSaves) {
    EXPECT_EQ(UserNotesRepository::get_for_meeting(pool(), "m1"), std::nullopt);
    // save returns the update time, which matches the stored updated_at; the first save also
    // creates a 32-character id.
    auto first = UserNotesRepository::save(pool(), "m1", core::Json::parse(R"([{"type":"paragraph"}])"));
    ASSERT_TRUE(first) << first.error().text();
    auto note = UserNotesRepository::get_for_meeting(pool(), "m1");
    ASSERT_TRUE(note && *note);
    EXPECT_EQ((*note)->content_json, R"([{"type":"paragraph"}])");
    EXPECT_EQ((*note)->updated_at, *first);
    EXPECT_EQ((*note)->id.size(), 32u);
    const auto id = (*note)->id;

    // Backdating created_at shows that a second save updates the same note in place. The id and
    // created_at are kept while the content is replaced.
    run("UPDATE user_notes SET created_at = '2025-12-29 10:00:00'");
    auto second = UserNotesRepository::save(pool(), "m1", core::Json::array());
    ASSERT_TRUE(second);
    note = UserNotesRepository::get_for_meeting(pool(), "m1");
    EXPECT_EQ((*note)->id, id);
    EXPECT_EQ((*note)->created_at, "2025-12-29 10:00:00");
    EXPECT_EQ((*note)->content_json, "[]");
    EXPECT_EQ((*note)->updated_at, *second);
    // Saving notes for a meeting that does not exist fails.
    EXPECT_FALSE(UserNotesRepository::save(pool(), "ghost", core::Json::array()));
}

}  // namespace
}  // namespace velmaris::database::repositories

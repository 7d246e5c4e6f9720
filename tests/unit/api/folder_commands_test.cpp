// Library folders and membership through the dispatcher.
#include <future>

#include "api_fixture.hpp"
#include "support/log_capture.hpp"

namespace velmaris::api::testing {
namespace {
using core::Json;

// Tests folder creation, renaming, ordering, deletion, colour and meeting membership through the
// dispatcher, reading the folders and meetings tables directly to check what was stored. A folder
// owns a tag derived from its name, and a meeting belongs to a folder when its tags column, a JSON
// array of strings, holds that tag. Deleting a folder keeps its row as a tombstone with a renamed
// tag, and new positions are counted across live and deleted rows. The last test holds a write
// transaction open to show that a move waits for it and reads the committed tags. kClash is the
// error text for a tag or id collision.
constexpr const char* kClash =
    "encountered unexpected or invalid data: A folder with a similar name already exists";

class Folders : public ApiTest {
protected:
    // Creates a folder and returns its id, or an empty string if the answer has no id.
    std::string create(const std::string& name) {
        const auto folder = ok("api_create_folder", Json{{"name", name}});
        return folder.value("id", std::string());
    }
    // Reads the raw tags text of a meeting so tests can compare the exact JSON order.
    std::optional<std::string> tags(const std::string& meeting) {
        return text("SELECT tags FROM meetings WHERE id = ?", meeting);
    }
};

TEST_F(Folders, CreationGivesTheJsonFormAndTheListTheStoredTimestampForm) {
    EXPECT_EQ(ok("api_get_folders"), Json::array());
    // The tag lowercases the name, drops punctuation and joins the words with hyphens.
    const auto folder = ok("api_create_folder", Json{{"name", "Team Sync (Weekly)"}});
    EXPECT_EQ(folder["tag"], "team-sync-weekly");
    EXPECT_EQ(folder["position"], 0);  // the first place of an empty table
    // amber is the colour used when none is given.
    EXPECT_EQ(folder["color"], "amber");
    EXPECT_EQ(folder["deleted_at"], nullptr);
    const std::string id = folder["id"];
    EXPECT_EQ(id.rfind("folder-", 0), 0u);
    // The id is folder- followed by 36 more characters.
    EXPECT_EQ(id.size(), 43u);
    const std::string created = folder["created_at"];
    EXPECT_EQ(created.back(), 'Z');

    const auto list = ok("api_get_folders");
    ASSERT_EQ(list.size(), 1u);
    std::vector<std::string> keys;
    for (const auto& [key, value] : list[0].items()) keys.push_back(key);
    // The list uses camelCase keys in this fixed order, unlike the snake_case creation answer.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "tag", "position", "color", "createdAt", "updatedAt",
                                              "meetingCount"}));
    // The creation answer ends in Z; the list shows the same time with a +00:00 offset.
    EXPECT_EQ(list[0]["createdAt"], created.substr(0, created.size() - 1) + "+00:00");

    // An explicit empty colour and an explicit id are both kept as given.
    const auto plain = ok("api_create_folder", Json{{"name", "Plain"}, {"color", ""}, {"id", "my-id"}});
    EXPECT_EQ(plain["color"], "");
    EXPECT_EQ(plain["id"], "my-id");
}

TEST_F(Folders, ClashesOnTheTagOrTheId) {
    create("Work");
    // work and WORK! give the same tag as Work; the third case clashes on the id alone.
    for (const auto& args : {Json{{"name", "work"}}, Json{{"name", "WORK!"}}, Json{{"name", "Other"}, {"id", "x"}}}) {
        // Creates the folder that already holds id x before the id clash is checked.
        if (args.contains("id")) ok("api_create_folder", Json{{"name", "First"}, {"id", "x"}});
        EXPECT_EQ(error("api_create_folder", args), kClash) << core::to_compact_text(args);
    }
    // A name of only punctuation is accepted and gets the empty tag.
    ok("api_create_folder", Json{{"name", "***"}});
    EXPECT_EQ(error("api_create_folder", Json{{"name", "!!!"}}), kClash);  // both give the empty tag
}

TEST_F(Folders, RenameKeepsTheTagAndReorderRewritesPositions) {
    const auto work = create("Work");
    const auto home = create("Home");
    // Renaming changes the name only; the tag stays work, so Work still clashes while Play is
    // free.
    ok("api_rename_folder", Json{{"folderId", work}, {"name", "Play"}});
    EXPECT_EQ(error("api_create_folder", Json{{"name", "Work"}}), kClash);
    EXPECT_EQ(ok("api_create_folder", Json{{"name", "Play"}})["tag"], "play");
    EXPECT_EQ(error("api_rename_folder", Json{{"folderId", "nobody"}, {"name", "x"}}), "Folder not found");

    // Each id gets its list index as position; the unknown id matches no row yet uses index 1, so
    // work lands on 2.
    EXPECT_EQ(ok("api_reorder_folders", Json{{"folderIds", Json::array({home, "unknown", work})}}), nullptr);
    EXPECT_EQ(integer("SELECT position FROM folders WHERE id = ?", home), 0);
    EXPECT_EQ(integer("SELECT position FROM folders WHERE id = ?", work), 2);
    // An empty list changes nothing.
    EXPECT_EQ(ok("api_reorder_folders", Json{{"folderIds", Json::array()}}), nullptr);
    const auto list = ok("api_get_folders");
    ASSERT_EQ(list.size(), 3u);
    // The list is ordered by position, so home comes first.
    EXPECT_EQ(list[0]["id"], home);
}

TEST_F(Folders, PositionsCountTombstones) {
    const auto a = create("A");
    // Moves the only folder to position 7 before deleting it.
    run("UPDATE folders SET position = 7 WHERE id = ?", a);
    ok("api_delete_folder", Json{{"folderId", a}});
    // The next position is the highest one plus 1, tombstones included: 7 gives 8.
    EXPECT_EQ(ok("api_create_folder", Json{{"name", "B"}})["position"], 8);
}

TEST_F(Folders, CountsAndListingsFollowTheTagLists) {
    const auto work = create("Work");
    add_meeting("twice", "Twice", "2026-03-02T00:00:00+00:00", std::string(R"(["work","work"])"));
    add_meeting("once", "Once", "2026-03-01T00:00:00+00:00", std::string(R"(["x","work"])"));
    add_meeting("upper", "Upper", "2026-03-03T00:00:00+00:00", std::string(R"(["WORK"])"));
    add_meeting("none", "None", "2026-03-04T00:00:00+00:00", std::nullopt);
    add_segment("once", "hi", 0.0, 4.0);
    // Tag matches are exact and case-sensitive, and a meeting counts once even if the tag repeats:
    // twice and once make 2, upper is left out.
    EXPECT_EQ(ok("api_get_folders")[0]["meetingCount"], 2);
    // The two members come newest first.
    const auto meetings = ok("api_get_folder_meetings", Json{{"folderId", work}});
    ASSERT_EQ(meetings.size(), 2u);
    EXPECT_EQ(meetings[0]["id"], "twice");
    // With no segments the duration is null and the count is 0.
    EXPECT_EQ(meetings[0]["duration_seconds"], nullptr);
    EXPECT_EQ(meetings[0]["transcript_count"], 0);
    // The duration comes from the end time of the single segment of once, 4.0.
    EXPECT_EQ(meetings[1]["duration_seconds"], 4.0);
    EXPECT_EQ(ok("api_get_folder_meetings", Json{{"folderId", create("Empty")}}), Json::array());
    EXPECT_EQ(error("api_get_folder_meetings", Json{{"folderId", "nobody"}}), "Folder not found");

    // One malformed list makes the json_each statements fail: counts show 0.
    add_meeting("broken", "Broken", "2026-01-01T00:00:00+00:00", std::string("not json"));
    EXPECT_EQ(ok("api_get_folders")[0]["meetingCount"], 0);
    // Listing the folder's meetings fails outright instead of answering a partial list.
    EXPECT_FALSE(h.invoke("api_get_folder_meetings", Json{{"folderId", work}}).ok);
}

TEST_F(Folders, MovesKeepForeignTagsAndLeaveOneFolderTag) {
    const auto a = create("A");
    const auto b = create("B");
    add_meeting("m1", "M", "2026-03-01T00:00:00+00:00", std::string(R"(["keep","a"])"));
    add_meeting("m2", "N", "2026-03-01T00:00:00+00:00", std::nullopt);
    // The move drops the old folder's tag a, keeps the foreign tag and appends b.
    ok("api_move_meeting_to_folder", Json{{"meetingId", "m1"}, {"folderId", b}});
    EXPECT_EQ(tags("m1"), R"(["keep","b"])");
    // A null folder removes the folder tag b and leaves the foreign one.
    ok("api_move_meeting_to_folder", Json{{"meetingId", "m1"}, {"folderId", nullptr}});
    EXPECT_EQ(tags("m1"), R"(["keep"])");
    // Folder tag first this time, with a marker in updated_at to show the row is rewritten.
    run(R"(UPDATE meetings SET tags = '["a","keep"]', updated_at = 'then' WHERE id = 'm1')");
    ok("api_move_meeting_to_folder", Json{{"meetingId", "m1"}, {"folderId", a}});
    EXPECT_EQ(tags("m1"), R"(["keep","a"])");  // the same folder again: its tag moves to the end
    EXPECT_NE(text("SELECT updated_at FROM meetings WHERE id = 'm1'"), "then");
    ok("api_move_meeting_to_folder", Json{{"meetingId", "m2"}, {"folderId", a}});
    // A NULL tags column is treated as an empty list.
    EXPECT_EQ(tags("m2"), R"(["a"])");

    EXPECT_EQ(error("api_move_meeting_to_folder", Json{{"meetingId", "nobody"}, {"folderId", a}}),
              "Meeting not found");
    // The folder is looked up before the meeting, so with both unknown the folder error wins.
    EXPECT_EQ(error("api_move_meeting_to_folder", Json{{"meetingId", "nobody"}, {"folderId", "nope"}}),
              "Folder not found");
    // An object is valid JSON but not a tag list.
    run("UPDATE meetings SET tags = '{\"no\":1}' WHERE id = 'm2'");
    const auto parse_error = error("api_move_meeting_to_folder", Json{{"meetingId", "m2"}, {"folderId", b}});
    EXPECT_NE(parse_error.find("Failed to parse tags JSON: "), std::string::npos) << parse_error;
    // The failed move leaves the stored text untouched.
    EXPECT_EQ(tags("m2"), "{\"no\":1}");
}

TEST_F(Folders, DeletionTakesTheTagOffAndLeavesATombstone) {
    const auto a = create("A");
    add_meeting("both", "Both", "2026-03-01T00:00:00+00:00", std::string(R"(["other","a"])"));
    add_meeting("only", "Only", "2026-03-01T00:00:00+00:00", std::string(R"(["a"])"));
    add_meeting("outside", "Outside", "2026-03-01T00:00:00+00:00", std::string(R"(["other"])"));
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("api_delete_folder", Json{{"folderId", a}}), nullptr);
    EXPECT_EQ(tags("both"), R"(["other"])");
    // A meeting whose only tag was removed keeps an empty array, not NULL.
    EXPECT_EQ(tags("only"), "[]");
    // Meetings without the tag are not rewritten, so their updated_at stays.
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'outside'"), "2026-03-01T00:00:00+00:00");
    const auto graveyard = text("SELECT tag FROM folders WHERE id = ?", a).value_or("");
    // The tombstone keeps its row but its tag gets a __del_ suffix, which frees a for a new
    // folder.
    EXPECT_EQ(graveyard.rfind("a__del_", 0), 0u) << graveyard;
    EXPECT_TRUE(logs.contains("Deleted folder " + a));

    // Tombstones are found neither by delete nor by the member listing.
    EXPECT_EQ(error("api_delete_folder", Json{{"folderId", a}}), "Folder not found");
    EXPECT_EQ(error("api_get_folder_meetings", Json{{"folderId", a}}), "Folder not found");
    EXPECT_EQ(ok("api_create_folder", Json{{"name", "A"}})["tag"], "a");
    // Only the new A is listed; the tombstone is hidden.
    EXPECT_EQ(ok("api_get_folders").size(), 1u);

    // The colour statement reaches tombstones too.
    EXPECT_EQ(ok("api_update_folder_color", Json{{"folderId", a}, {"color", "teal"}}), nullptr);
    EXPECT_EQ(text("SELECT color FROM folders WHERE id = ?", a), "teal");
    EXPECT_EQ(error("api_update_folder_color", Json{{"folderId", "nobody"}, {"color", "red"}}), "Folder not found");
}

}  // namespace
}  // namespace velmaris::api::testing

namespace velmaris::api::testing {
namespace {

// A move waits for a writer that holds the meeting's row, then reads what it
// wrote: the tag list is read and written inside one immediate transaction.
TEST_F(Folders, AMoveReadsTheTagsOnlyOnceItHoldsTheWriteLock) {
    const auto a = create("A");
    add_meeting("m1", "M", "2026-03-01T00:00:00+00:00", std::string(R"(["x"])"));
    // Opens an immediate transaction on the pool, which takes the database write lock, and changes
    // the tags of m1 without committing.
    auto writer = pool().begin(database::sql::TransactionBehavior::Immediate);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->execute(R"(UPDATE meetings SET tags = '["x","synced"]' WHERE id = 'm1')"));
    // The move runs on another thread so this thread can keep holding the lock.
    auto move = std::async(std::launch::async, [&] {
        return h.invoke("api_move_meeting_to_folder", Json{{"meetingId", "m1"}, {"folderId", a}});
    });
    // After 300 ms the move is still pending, so it is blocked on the lock rather than working
    // from the old tags.
    EXPECT_EQ(move.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Committing releases the lock and lets the move go on.
    ASSERT_TRUE(writer->commit());
    const auto answer = move.get();
    EXPECT_TRUE(answer.ok) << core::to_compact_text(answer.value);
    // synced, written by the other transaction, is kept, and a is appended after it.
    EXPECT_EQ(tags("m1"), R"(["x","synced","a"])");
}

}  // namespace
}  // namespace velmaris::api::testing

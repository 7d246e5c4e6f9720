/*
 * Tests the folder repository, using the RepositoryTest database for setup statements and direct
 * checks. A folder is placed one past the highest stored position and gets a tag derived from its
 * name, and that tag blocks similar names while the folder is live. Soft deletion renames the tag
 * and strips the old tag from every meeting. If any meeting's tags cannot be parsed, the whole
 * deletion is rolled back. Other tests cover rename and colour changes, reordering, per-tag
 * meeting counts and the record's JSON form.
 */
#include "database/repositories/folder.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "support/log_capture.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using velmaris::testing::LogCapture;
using Folders = FolderRepository;

class FoldersTest : public RepositoryTest {
protected:
    // Creates a folder with no colour and an optional caller-chosen id. On failure it reports the
    // error and returns an empty record.
    FolderRecord create(std::string_view name, std::optional<std::string> id = std::nullopt) const {
        auto folder = Folders::create_folder(pool(), name, std::nullopt, id);
        EXPECT_TRUE(folder) << (folder ? "" : folder.error().text());
        return folder.value_or(FolderRecord{});
    }
};

TEST_F(FoldersTest, NewFoldersGoAfterTheHighestPositionDeletedOnesIncluded) {
    const auto first = create("Alpha");
    // Positions start at 0, and each new folder goes one past the highest stored position. Gamma
    // is moved to 4 and then deleted, yet Delta still gets 5, so deleted folders count.
    EXPECT_EQ(first.position, 0);
    EXPECT_TRUE(first.id.starts_with("folder-"));
    // When no colour is given the folder gets amber, but an explicit empty colour is kept as
    // given.
    EXPECT_EQ(first.color, "amber");
    EXPECT_EQ(first.created_at, first.updated_at);
    EXPECT_EQ(first.deleted_at, std::nullopt);
    EXPECT_EQ(create("Beta").position, 1);
    const auto gamma = create("Gamma");
    run("UPDATE folders SET position = 4 WHERE id = ?", gamma.id);
    ASSERT_TRUE(Folders::soft_delete_folder(pool(), gamma.id));
    EXPECT_EQ(create("Delta").position, 5);

    // A caller-given id is used as it is instead of a generated folder- id.
    auto given = Folders::create_folder(pool(), "Own id", "", "folder-given");
    ASSERT_TRUE(given);
    EXPECT_EQ(given->id, "folder-given");
    EXPECT_EQ(given->color, "");
    EXPECT_EQ(*Folders::get_folder(pool(), "folder-given"), std::optional<FolderRecord>(*given));
}

TEST_F(FoldersTest, SameNameTwiceIsRefusedUntilTheFirstIsDeleted) {
    const auto first = create("Team Sync");
    // "Team Sync" gets the tag team-sync, and "team  sync!" is judged similar enough to be
    // refused.
    EXPECT_EQ(first.tag, "team-sync");
    LogCapture logs;
    auto second = Folders::create_folder(pool(), "team  sync!", std::nullopt, std::nullopt);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text(), "encountered unexpected or invalid data: A folder with a similar name already exists");
    // The refusal writes nothing: one folder row remains, and one error is logged with the raw
    // name.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM folders"), 1);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, core::log::Level::Error);
    EXPECT_EQ(logs.records()[0].message, "Folder with similar name already exists: team  sync!");

    // Once the first folder is soft deleted its tag no longer blocks the name, and the new folder
    // gets the same plain tag.
    ASSERT_TRUE(Folders::soft_delete_folder(pool(), first.id));
    EXPECT_EQ(create("Team Sync").tag, "team-sync");
}

TEST_F(FoldersTest, RenameAndColourKeepTheTag) {
    const auto folder = create("Design");
    // The meeting tagged "design" is still counted afterwards, because renaming and recolouring
    // leave the tag unchanged.
    add_meeting("m1", "t", R"(["design"])");
    EXPECT_EQ(Folders::rename_folder(pool(), folder.id, "Design Reviews"), true);
    EXPECT_EQ(Folders::update_folder_color(pool(), folder.id, "teal"), true);
    // Both updates return false for an unknown id.
    EXPECT_EQ(Folders::rename_folder(pool(), "missing", "x"), false);
    EXPECT_EQ(Folders::update_folder_color(pool(), "missing", "x"), false);
    auto stored = *Folders::get_folder(pool(), folder.id);
    EXPECT_EQ(stored->name, "Design Reviews");
    EXPECT_EQ(stored->tag, "design");
    EXPECT_EQ(stored->color, "teal");
    EXPECT_EQ(Folders::count_folder_meetings(pool(), "design"), 1);
}

TEST_F(FoldersTest, SoftDeleteTakesTheTagOffItsMeetingsOnly) {
    const auto folder = create("Team Sync");
    add_meeting("only", "t", R"(["team-sync"])");
    add_meeting("both", "t", R"(["team-sync","design","team-sync"])");
    add_meeting("other", "t", R"(["design"])");
    add_meeting("none", "t", std::nullopt);
    LogCapture logs;
    // Soft delete removes every copy of the folder's tag from each meeting and keeps the other
    // tags in order. It stamps only the changed meetings with the folder's deletion time.
    EXPECT_EQ(Folders::soft_delete_folder(pool(), folder.id), true);

    EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = 'only'"), "[]");
    EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = 'both'"), R"(["design"])");
    EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = 'other'"), R"(["design"])");
    // A meeting without the tag keeps the updated_at that add_meeting gave it, so untouched rows
    // are not rewritten.
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'other'"), "2026-01-05T09:00:00+00:00");
    const auto deleted_at = text("SELECT deleted_at FROM folders");
    EXPECT_EQ(text("SELECT updated_at FROM meetings WHERE id = 'only'"), deleted_at);
    EXPECT_EQ(text("SELECT updated_at FROM folders"), deleted_at);
    const auto tag = text("SELECT tag FROM folders").value_or("");
    // The folder keeps its name, but its tag gains a __del_ suffix followed by 13 digits, which
    // frees team-sync for a new folder.
    EXPECT_TRUE(std::regex_match(tag, std::regex("team-sync__del_[0-9]{13}"))) << tag;
    EXPECT_EQ(text("SELECT name FROM folders"), "Team Sync");
    EXPECT_TRUE(logs.contains("Soft-deleted folder 'Team Sync' (tag team-sync → " + tag + ")"));

    // get_folder and list_folders hide the deleted folder, while list_all_folders still returns it
    // with deleted_at set.
    EXPECT_EQ(Folders::get_folder(pool(), folder.id), std::nullopt);
    EXPECT_TRUE(Folders::list_folders(pool())->empty());
    auto all = Folders::list_all_folders(pool());
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->front().deleted_at, deleted_at);

    // A second delete returns false and does not suffix the tag again. An unknown id also returns
    // false.
    EXPECT_EQ(Folders::soft_delete_folder(pool(), folder.id), false);
    EXPECT_EQ(text("SELECT tag FROM folders"), tag);
    EXPECT_EQ(Folders::soft_delete_folder(pool(), "missing"), false);
}

TEST_F(FoldersTest, SoftDeleteRollsBackWhenAMeetingHoldsBrokenTags) {
    const auto folder = create("Team Sync");
    add_meeting("good", "t", R"(["team-sync"])");
    add_meeting("broken", "t", "not json");
    // A meeting whose tags are not JSON makes the whole soft delete fail. The good meeting keeps
    // its tag and the folder stays live, so all the changes are undone together.
    EXPECT_FALSE(Folders::soft_delete_folder(pool(), folder.id));
    EXPECT_EQ(text("SELECT tags FROM meetings WHERE id = 'good'"), R"(["team-sync"])");
    EXPECT_EQ(text("SELECT deleted_at FROM folders"), std::nullopt);
}

TEST_F(FoldersTest, ReorderGivesListPositionsAndOneTime) {
    const auto a = create("a");
    const auto b = create("b");
    const auto c = create("c");
    LogCapture logs;
    // Each listed id gets its index in the list as its position, so the unknown id at index 1
    // leaves a gap: c 0, a 2, b 3.
    ASSERT_TRUE(Folders::reorder_folders(pool(), {c.id, "missing", a.id, b.id}));
    auto listed = Folders::list_folders(pool());
    ASSERT_TRUE(listed);
    std::vector<std::pair<std::string, std::int32_t>> order;
    for (const auto& f : *listed) order.emplace_back(f.name, f.position);
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::int32_t>>{{"c", 0}, {"a", 2}, {"b", 3}}));
    // All rows share one updated_at, and the log counts all 4 ids passed, the unknown one
    // included.
    EXPECT_EQ(integer("SELECT COUNT(DISTINCT updated_at) FROM folders"), 1);
    EXPECT_TRUE(logs.contains("Reordered 4 folders"));
}

TEST_F(FoldersTest, CountsMeetingsCarryingTheTag) {
    add_meeting("m1", "t", R"(["x","y"])");
    add_meeting("m2", "t", R"(["y"])");
    add_meeting("m3", "t", std::nullopt);
    // A meeting counts when its tags array holds the tag; NULL tags add nothing, and an unused tag
    // counts 0.
    EXPECT_EQ(Folders::count_folder_meetings(pool(), "y"), 2);
    EXPECT_EQ(Folders::count_folder_meetings(pool(), "z"), 0);
}

TEST_F(FoldersTest, CountsPerTagMatchTheCountOfEachTag) {
    const auto kept = create("Kept");
    const auto gone = create("Gone");
    add_meeting("m1", "t", R"(["kept","gone"])");
    add_meeting("m2", "t", R"(["kept","kept","Kept"])");  // a tag twice counts once; case matters
    add_meeting("m3", "t", R"([5,"5",true,null,1.5,["kept"],{"k":"kept"}])");
    add_meeting("m4", "t", R"("kept")");  // a bare text, as the single count reads it
    add_meeting("m5", "t", "[]");
    add_meeting("m6", "t", std::nullopt);
    ASSERT_TRUE(Folders::soft_delete_folder(pool(), gone.id));  // its tag leaves m1; the tombstone is on no meeting
    auto tombstone = Folders::list_all_folders(pool());
    ASSERT_TRUE(tombstone);

    auto counts = Folders::count_meetings_per_tag(pool());
    ASSERT_TRUE(counts) << counts.error().text();
    // A tag absent from the map returned by count_meetings_per_tag counts as zero.
    const auto count_of = [&](const std::string& tag) {
        const auto found = counts->find(tag);
        return found == counts->end() ? std::int64_t{0} : found->second;
    };
    std::vector<std::string> tags = {"kept", "Kept", "gone", "5", "1", "1.5", "true", R"(["kept"])", "", "missing"};
    for (const auto& folder : *tombstone) tags.push_back(folder.tag);
    // For every probe, including the empty string and the deleted folder's suffixed tag, the batch
    // count must match count_folder_meetings for that tag.
    for (const auto& tag : tags) EXPECT_EQ(count_of(tag), Folders::count_folder_meetings(pool(), tag)) << tag;
    EXPECT_EQ(count_of(kept.tag), 3);  // m1, m2, m4: what nested arrays and objects hold is no tag
    EXPECT_EQ(count_of("Kept"), 1);
    EXPECT_EQ(count_of("5"), 1);
    // The nested array in m3 is counted under its own JSON text, once.
    EXPECT_EQ(count_of(R"(["kept"])"), 1);
    EXPECT_EQ(count_of("gone"), 0);
}

TEST_F(FoldersTest, RecordJsonWritesEveryKeyAndZTimes) {
    // A created_at with microseconds and an updated_at parsed from a space-separated time with no
    // offset both come out in UTC with a Z suffix. The fraction is kept when present and omitted
    // otherwise, and a missing colour is written as null.
    FolderRecord folder{"folder-1", "Name", "name", 3, std::nullopt,
                        *DateTimeUtc::parse("2026-05-04T09:30:12.345678+00:00"),
                        *DateTimeUtc::parse("2026-05-04 09:30:12"), std::nullopt};
    EXPECT_EQ(core::record::to_text(folder),
              R"({"id":"folder-1","name":"Name","tag":"name","position":3,"color":null,)"
              R"("created_at":"2026-05-04T09:30:12.345678Z","updated_at":"2026-05-04T09:30:12Z","deleted_at":null})");
}

}  // namespace
}  // namespace velmaris::database::repositories

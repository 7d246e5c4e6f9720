/*
 * Tests ActionItemRepository against a database prepared by RepositoryTest, which supplies pool()
 * and the raw helpers run, text and integer. Each test starts with meeting m1 and adds rows
 * through direct SQL. It then checks the repository's list order, due-date filter, batch insert
 * atomicity, toggles and updates, deletions, and the extraction-status rows kept per meeting.
 */
#include "database/repositories/action_item.hpp"

#include <gtest/gtest.h>

#include "core/uuid.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using Items = ActionItemRepository;

class ActionItemsTest : public RepositoryTest {
protected:
    // Meeting m1 is created for every test, so items that default to meeting m1 have a meeting row
    // to refer to.
    ActionItemsTest() { add_meeting("m1"); }
    // Only id and priority are required. Each item gets the text 'task', and the meeting can be
    // set to nullopt to store an item with no meeting.
    void add(std::string_view id, std::string_view priority, int sort_order = 0, bool completed = false,
             std::optional<std::string> due = std::nullopt, std::string_view created = "2026-01-05 09:00:00",
             std::optional<std::string> meeting = std::string("m1")) const {
        run("INSERT INTO action_items (id, meeting_id, text, priority, sort_order, is_completed, due_date, created_at) "
            "VALUES (?, ?, 'task', ?, ?, ?, ?, ?)",
            id, meeting, priority, sort_order, completed, due, created);
    }
    // A failed query records a test failure and yields an empty list, so the caller's comparison
    // also fails without crashing.
    static std::vector<std::string> ids(const sql::Result<std::vector<ActionItem>>& items) {
        EXPECT_TRUE(items) << (items ? "" : items.error().text());
        std::vector<std::string> out;
        for (const auto& item : items.value_or(std::vector<ActionItem>{})) out.push_back(item.id);
        return out;
    }
};

// Open items come first, ordered high, then medium, then low. Within a priority, sort_order is
// ascending, so medium-a (3) precedes odd (4) and medium-b (5). The completed high item goes last
// regardless of its priority.
TEST_F(ActionItemsTest, MeetingItemsByStateThenPriorityThenSortOrder) {
    add("done-high", "high", 0, true);
    add("low", "low", 1);
    add("high", "high", 2);
    add("medium-b", "medium", 5);
    add("medium-a", "medium", 3);
    add("odd", "urgent", 4);  // an unknown word orders with medium
    EXPECT_EQ(ids(Items::list_for_meeting(pool(), "m1")),
              (std::vector<std::string>{"high", "medium-a", "odd", "medium-b", "low", "done-high"}));
}

// Here sort_order is equal, so created_at descending breaks ties within a priority. The high item
// top comes first despite being oldest. The open list and count leave out the completed item.
TEST_F(ActionItemsTest, AllAndOpenListsPutTheNewestFirstWithinAPriority) {
    add("old", "medium", 0, false, std::nullopt, "2026-01-01 09:00:00");
    add("new", "medium", 0, false, std::nullopt, "2026-01-03 09:00:00");
    add("done", "high", 0, true);
    add("top", "high", 0, false, std::nullopt, "2025-01-01 00:00:00");
    EXPECT_EQ(ids(Items::list_all(pool())), (std::vector<std::string>{"top", "new", "old", "done"}));
    EXPECT_EQ(ids(Items::list_open(pool())), (std::vector<std::string>{"top", "new", "old"}));
    EXPECT_EQ(Items::count_open(pool()), 3);
}

// Only open items with a due date on or before the given day are returned: tomorrow, undated and
// completed are left out. The order is by due date, then priority, so the high item comes before
// the low one on the same day.
TEST_F(ActionItemsTest, DueItemsUpToTheGivenDay) {
    add("today", "low", 0, false, "2026-03-10");
    add("nine-days-ago", "low", 0, false, "2026-03-01");
    add("today-high", "high", 0, false, "2026-03-10");
    add("tomorrow", "high", 0, false, "2026-03-11");
    add("undated", "high");
    add("completed", "high", 0, true, "2026-03-01");
    EXPECT_EQ(ids(Items::list_due(pool(), "2026-03-10")),
              (std::vector<std::string>{"nine-days-ago", "today-high", "today"}));
}

TEST_F(ActionItemsTest, AddedItemReadsBackWithTheTableDefaults) {
    auto item = Items::add_item(pool(), std::nullopt, "Call Ana", "high");
    ASSERT_TRUE(item) << item.error().text();
    EXPECT_TRUE(item->id.starts_with("ai-"));
    // Ids are "ai-" followed by a UUID, so the remainder after three characters must validate.
    EXPECT_TRUE(core::is_valid_uuid(std::string_view(item->id).substr(3)));
    EXPECT_EQ(item->meeting_id, std::nullopt);
    EXPECT_EQ(item->sort_order, 0);
    EXPECT_FALSE(item->is_completed);
    // created_at is taken from the table's default, so its exact value cannot be fixed; only its
    // length is checked.
    EXPECT_EQ(item->created_at.size(), 19u);  // "YYYY-MM-DD HH:MM:SS"

    // The JSON keys are camelCase and come in declaration order. A missing meeting is written as
    // null, not left out.
    auto json = core::record::to_json(*item);
    EXPECT_TRUE(json["meetingId"].is_null());
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "meetingId", "text", "isCompleted", "isFlagged", "priority",
                                              "sortOrder", "createdAt", "completedAt", "updatedAt", "dueDate"}));
}

TEST_F(ActionItemsTest, ABatchIsStoredWholeOrNotAtAll) {
    // The returned ids follow the order of the given items, so the second id names the item with
    // text two.
    auto ids_stored = Items::insert_items(pool(), "m1", {{"one", "high", 0}, {"two", "low", 1}});
    ASSERT_TRUE(ids_stored);
    ASSERT_EQ(ids_stored->size(), 2u);
    EXPECT_EQ(text("SELECT text FROM action_items WHERE id = ?", ids_stored->at(1)), "two");

    // The second insert of the batch fails: the first one goes with it.
    run("CREATE TRIGGER refuse_b BEFORE INSERT ON action_items WHEN NEW.text = 'b' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The trigger refuses b, the second of three, so a, inserted before it, is rolled back too and
    // c is never stored.
    auto failed = Items::insert_items(pool(), "m1", {{"a", "high", 0}, {"b", "high", 1}, {"c", "high", 2}});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message().find("refused"), std::string::npos);
    // The count stays at the two rows from the first, successful batch.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items"), 2);
    // An empty batch succeeds and stores nothing.
    EXPECT_EQ(Items::insert_items(pool(), "m1", {}), std::vector<std::string>{});
}

TEST_F(ActionItemsTest, TogglesAndUpdates) {
    add("x", "low");
    // updated_at is backdated first, so the later check proves that toggling rewrites it.
    run("UPDATE action_items SET updated_at = '2000-01-01 00:00:00'");
    ASSERT_TRUE(Items::toggle_completed(pool(), "x"));
    EXPECT_EQ(integer("SELECT is_completed FROM action_items"), 1);
    EXPECT_NE(text("SELECT completed_at FROM action_items"), std::nullopt);
    ASSERT_TRUE(Items::toggle_completed(pool(), "x"));
    EXPECT_EQ(integer("SELECT is_completed FROM action_items"), 0);
    // Completing sets completed_at, and reopening clears it back to NULL.
    EXPECT_EQ(text("SELECT completed_at FROM action_items"), std::nullopt);
    EXPECT_NE(text("SELECT updated_at FROM action_items"), "2000-01-01 00:00:00");

    ASSERT_TRUE(Items::toggle_flagged(pool(), "x"));
    EXPECT_EQ(integer("SELECT is_flagged FROM action_items"), 1);
    ASSERT_TRUE(Items::set_priority(pool(), "x", "high"));
    ASSERT_TRUE(Items::set_due_date(pool(), "x", "2026-02-01"));
    EXPECT_EQ(text("SELECT priority || due_date FROM action_items"), "high2026-02-01");
    ASSERT_TRUE(Items::set_due_date(pool(), "x", std::nullopt));
    EXPECT_EQ(text("SELECT due_date FROM action_items"), std::nullopt);
    // Toggling an unknown id still reports success; it simply changes no row.
    EXPECT_TRUE(Items::toggle_completed(pool(), "unknown"));

    add("y", "low");
    // z has no meeting, so deleting by meeting m1 leaves it in place.
    add("z", "low", 0, false, std::nullopt, "2026-01-05 09:00:00", std::nullopt);
    EXPECT_EQ(Items::remove(pool(), "x"), 1u);
    EXPECT_EQ(Items::remove(pool(), "x"), 0u);
    // x was already removed, so only y belongs to m1 at this point and one row goes. z is the one
    // row left.
    EXPECT_EQ(Items::delete_for_meeting(pool(), "m1"), 1u);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items"), 1);
}

TEST_F(ActionItemsTest, ExtractionStateIsUpdatedButNeverCreated) {
    // Marking a meeting with no extraction row succeeds but inserts nothing, so the following read
    // finds no row.
    EXPECT_TRUE(Items::mark_extraction_failed(pool(), "m1", "timeout"));
    EXPECT_EQ(Items::get_extraction(pool(), "m1"), std::nullopt);

    // A row given only its meeting id takes the table's defaults: status pending and item count 0.
    run("INSERT INTO action_item_extractions (meeting_id) VALUES ('m1')");
    auto pending = Items::get_extraction(pool(), "m1");
    // The result wraps an optional row, so both the query and the row's presence are checked.
    ASSERT_TRUE(pending && *pending);
    EXPECT_EQ((*pending)->status, "pending");
    EXPECT_EQ((*pending)->item_count, 0);

    ASSERT_TRUE(Items::mark_extraction_completed(pool(), "m1", R"({"items":[]})", 4));
    auto completed = *Items::get_extraction(pool(), "m1");
    EXPECT_EQ(completed->status, "completed");
    EXPECT_EQ(completed->raw_result, R"({"items":[]})");
    EXPECT_EQ(completed->item_count, 4);
    // A later failure overwrites the completed state of the same row and stores the error text.
    ASSERT_TRUE(Items::mark_extraction_failed(pool(), "m1", "model refused"));
    EXPECT_EQ((*Items::get_extraction(pool(), "m1"))->error, "model refused");
}

}  // namespace
}  // namespace velmaris::database::repositories

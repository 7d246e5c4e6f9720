// The page's item commands against a real database: listing order, adding,
// the due-date check, the toggles, the bulk operations, the review and the
// briefing mode.
#include "action_items_fixture.hpp"

namespace velmaris::action_items::testing {
namespace {

using core::Json;

// An empty subclass, so these tests get their own suite name on top of ActionItemsTest.
class ItemCommandsTest : public ActionItemsTest {};

// The expected order puts open items before the completed one and high before medium. The unknown
// priority "urgent" falls between medium and low. The item with no meeting shows up only in
// get_all.
TEST_F(ItemCommandsTest, ListsOpenFirstThenByPriorityAndCountsOpenItems) {
    add_meeting("m1", "Weekly sync");
    add_item("ai-low", "m1", "low", "low", std::nullopt, false, "2026-06-09 08:00:00");
    add_item("ai-odd", "m1", "odd priority", "urgent", std::nullopt, false, "2026-06-09 07:00:00");
    add_item("ai-med", "m1", "medium newer", "medium", std::nullopt, false, "2026-06-09 09:00:00");
    add_item("ai-high-done", "m1", "done", "high", std::nullopt, true);
    add_item("ai-high", std::nullopt, "no meeting", "high");
    // Within the meeting, equal priorities follow the sort order.
    run("UPDATE action_items SET sort_order = 1 WHERE id = 'ai-odd'");

    EXPECT_EQ(ids_of(ok("action_items_get_all")),
              (std::vector<std::string>{"ai-high", "ai-med", "ai-odd", "ai-low", "ai-high-done"}));
    EXPECT_EQ(ids_of(ok("action_items_get_by_meeting", {{"meetingId", "m1"}})),
              (std::vector<std::string>{"ai-med", "ai-odd", "ai-low", "ai-high-done"}));
    // The open count includes the "urgent" item and leaves out the completed one.
    EXPECT_EQ(ok("action_items_get_open_count"), 4);
    // Deleting an id that is already gone returns null, not an error. The open count does not
    // change because the deleted item was completed.
    EXPECT_TRUE(ok("action_items_delete", {{"itemId", "ai-high-done"}}).is_null());
    EXPECT_TRUE(ok("action_items_delete", {{"itemId", "ai-high-done"}}).is_null());
    EXPECT_EQ(ok("action_items_get_open_count"), 4);
}

// Trimming removes the leading spaces and tab and the trailing newline. The defaults are medium
// priority, no meeting, no due date and sort order 0, with createdAt equal to updatedAt.
TEST_F(ItemCommandsTest, AddTrimsTheTextAndChecksTextBeforePriority) {
    const auto item = ok("action_items_add", {{"text", "  \tSend the notes\n"}});
    EXPECT_EQ(item["text"], "Send the notes");
    EXPECT_EQ(item["priority"], "medium");
    EXPECT_TRUE(item["meetingId"].is_null());
    EXPECT_TRUE(item["dueDate"].is_null());
    EXPECT_EQ(item["sortOrder"], 0);
    EXPECT_EQ(item["createdAt"], item["updatedAt"]);
    const auto id = item["id"].get<std::string>();
    // 39 characters: the 3-character "ai-" prefix plus 36 more. A second add with the same text
    // still gets a new id.
    EXPECT_EQ(id.size(), 39u);
    EXPECT_TRUE(id.starts_with("ai-"));
    EXPECT_NE(ok("action_items_add", {{"text", "Send the notes"}})["id"], item["id"]);

    // The text is all whitespace, including a no-break space, so it counts as empty. It is checked
    // first, so the bad priority is never reported.
    EXPECT_EQ(error("action_items_add", {{"text", " \n\u00a0"}, {"priority", "High"}}),
              "Action item text cannot be empty");
    // Priority matching is exact and case-sensitive, and an empty string is rejected instead of
    // falling back to medium.
    EXPECT_EQ(error("action_items_add", {{"text", "x"}, {"priority", "High"}}),
              "Invalid priority 'High': must be high, medium, or low");
    EXPECT_EQ(error("action_items_add", {{"text", "x"}, {"priority", ""}}),
              "Invalid priority '': must be high, medium, or low");
    // An explicit JSON null for meetingId is accepted like an absent one.
    EXPECT_EQ(ok("action_items_add", {{"text", "x"}, {"priority", "low"}, {"meetingId", Json(nullptr)}})["priority"],
              "low");
}

// updated_at is set to a far-past value so the test can show that a rejected date leaves the row
// untouched.
TEST_F(ItemCommandsTest, DueDatesMustBeZeroPaddedRealDates) {
    add_item("ai-1", std::nullopt, "pay", "medium", std::string("2026-07-01"));
    run("UPDATE action_items SET updated_at = '2000-01-01 00:00:00'");
    // Each bad value breaks one rule: a day past the month's end, empty, a time part, unpadded
    // month, leading space, month 13, month 00, Feb 29 in a non-leap year, no dashes, trailing
    // space.
    for (const std::string bad : {"2026-02-30", "", "2026-03-01T10:00:00", "2026-3-01", " 2026-03-01", "2026-13-01",
                                  "2026-00-10", "2025-02-29", "20260301", "2026-03-01 "}) {
        EXPECT_EQ(error("action_items_set_due_date", {{"itemId", "ai-1"}, {"dueDate", bad}}),
                  "Invalid date format '" + bad + "': expected YYYY-MM-DD")
            << bad;
    }
    EXPECT_EQ(text("SELECT due_date FROM action_items"), "2026-07-01");
    EXPECT_EQ(text("SELECT updated_at FROM action_items"), "2000-01-01 00:00:00");

    // 2028 is a leap year, so Feb 29 is accepted and updated_at moves.
    ok("action_items_set_due_date", {{"itemId", "ai-1"}, {"dueDate", "2028-02-29"}});
    EXPECT_EQ(text("SELECT due_date FROM action_items"), "2028-02-29");
    EXPECT_NE(text("SELECT updated_at FROM action_items"), "2000-01-01 00:00:00");
    // Leaving dueDate out clears it to NULL.
    ok("action_items_set_due_date", {{"itemId", "ai-1"}});
    EXPECT_EQ(text("SELECT due_date FROM action_items"), std::nullopt);
    // Setting a due date on an unknown id gives null, not an error.
    EXPECT_TRUE(ok("action_items_set_due_date", {{"itemId", "ai-none"}, {"dueDate", "2026-07-02"}}).is_null());
}

// Priority uses the same exact check as add. Flag and completion each flip between 0 and 1, and
// completed_at is set on completion and cleared when the item is reopened.
TEST_F(ItemCommandsTest, PriorityFlagAndCompletionToggles) {
    add_item("ai-1", std::nullopt, "pay");
    for (const std::string bad : {"High", " low", ""})
        EXPECT_EQ(error("action_items_set_priority", {{"itemId", "ai-1"}, {"priority", bad}}),
                  "Invalid priority '" + bad + "': must be high, medium, or low");
    ok("action_items_set_priority", {{"itemId", "ai-1"}, {"priority", "low"}});
    EXPECT_EQ(text("SELECT priority FROM action_items"), "low");

    ok("action_items_toggle_flagged", {{"itemId", "ai-1"}});
    EXPECT_EQ(integer("SELECT is_flagged FROM action_items"), 1);
    ok("action_items_toggle_flagged", {{"itemId", "ai-1"}});
    EXPECT_EQ(integer("SELECT is_flagged FROM action_items"), 0);

    ok("action_items_toggle_completed", {{"itemId", "ai-1"}});
    EXPECT_EQ(integer("SELECT is_completed FROM action_items"), 1);
    EXPECT_TRUE(text("SELECT completed_at FROM action_items").has_value());
    ok("action_items_toggle_completed", {{"itemId", "ai-1"}});
    EXPECT_EQ(integer("SELECT is_completed FROM action_items"), 0);
    EXPECT_EQ(text("SELECT completed_at FROM action_items"), std::nullopt);
}

// Unknown and repeated ids are skipped without error. ai-done keeps its 2020 completed_at, so an
// item that is already complete is not stamped again.
TEST_F(ItemCommandsTest, BulkOperationsSkipUnknownIdsAndKeepEarlierCompletions) {
    add_item("ai-open", std::nullopt, "a");
    add_item("ai-done", std::nullopt, "b", "medium", std::nullopt, true);
    run("UPDATE action_items SET completed_at = '2020-01-01 00:00:00' WHERE id = 'ai-done'");
    add_item("ai-other", std::nullopt, "c");

    ok("action_items_bulk_complete", {{"itemIds", Json::array({"ai-open", "ai-done", "ai-none", "ai-open"})}});
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items WHERE is_completed = 1"), 2);
    EXPECT_EQ(text("SELECT completed_at FROM action_items WHERE id = 'ai-done'"), "2020-01-01 00:00:00");
    // Empty id arrays are accepted and change nothing.
    ok("action_items_bulk_complete", {{"itemIds", Json::array()}});
    ok("action_items_bulk_delete", {{"itemIds", Json::array({"ai-open", "ai-none", "ai-open", "ai-done"})}});
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items"), 1);
    ok("action_items_bulk_delete", {{"itemIds", Json::array()}});
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items"), 1);
}

// Only review ids that belong to m1 and are not in itemsToKeep are deleted. "AI-C" does not match
// "ai-c", so ai-c goes. ai-other belongs to m2 and stays. The unknown and repeated ids are
// ignored.
TEST_F(ItemCommandsTest, AcceptingAReviewDeletesOnlyUnkeptItemsOfThatMeeting) {
    add_meeting("m1", "One");
    add_meeting("m2", "Two");
    add_item("ai-a", "m1", "a");
    add_item("ai-b", "m1", "b");
    add_item("ai-c", "m1", "c");
    add_item("ai-other", "m2", "other meeting");
    ok("action_items_accept_reviewed",
       {{"meetingId", "m1"},
        {"itemsToKeep", Json::array({"ai-b", "AI-C"})},
        {"reviewItemIds", Json::array({"ai-a", "ai-b", "ai-c", "ai-other", "ai-gone", "ai-a"})}});
    auto left = ids_of(ok("action_items_get_all"));
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"ai-b", "ai-other"}));

    // An empty review list deletes nothing, whatever is in itemsToKeep.
    ok("action_items_accept_reviewed",
       {{"meetingId", "m1"}, {"itemsToKeep", Json::array({"ai-b"})}, {"reviewItemIds", Json::array()}});
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items"), 2);
}

// With no extraction row the count is 0; otherwise it is the row's item_count.
TEST_F(ItemCommandsTest, ExtractedCountReadsTheExtractionRow) {
    add_meeting("m1", "One");
    EXPECT_EQ(ok("action_items_get_extracted_count", {{"meetingId", "m1"}}), 0);
    run("INSERT INTO action_item_extractions (meeting_id, status, item_count) VALUES ('m1', 'completed', 4)");
    EXPECT_EQ(ok("action_items_get_extracted_count", {{"meetingId", "m1"}}), 4);
}

// The stored mode starts out as game_plan. Only the three exact lowercase texts are accepted.
TEST_F(ItemCommandsTest, BriefingModeIsOneOfThreeExactTexts) {
    EXPECT_EQ(ok("action_items_get_briefing_mode"), "game_plan");
    ok("action_items_set_briefing_mode", {{"mode", "themes"}});
    for (const std::string bad : {"Themes", " themes", ""})
        EXPECT_EQ(error("action_items_set_briefing_mode", {{"mode", bad}}),
                  "Invalid briefing mode '" + bad + "': must be game_plan, themes, or stale");
    EXPECT_EQ(ok("action_items_get_briefing_mode"), "themes");
    ok("action_items_set_briefing_mode", {{"mode", "stale"}});
    // With the stored mode "stale", the daily briefing gives null even though an item is open.
    add_item("ai-1", std::nullopt, "a");
    EXPECT_TRUE(ok("action_items_generate_daily_briefing").is_null());
}

// With no open items, both briefings give null.
TEST_F(ItemCommandsTest, BriefingsWithoutOpenItemsOrModelAreNull) {
    EXPECT_TRUE(ok("action_items_generate_daily_briefing").is_null());
    EXPECT_TRUE(ok("action_items_generate_briefing").is_null());
    add_item("ai-1", std::nullopt, "a");
    // No model settings row: nothing, not an error.
    run("DELETE FROM settings");
    EXPECT_TRUE(ok("action_items_generate_daily_briefing", {{"mode", "anything"}}).is_null());
    EXPECT_TRUE(ok("action_items_generate_briefing").is_null());
}

}  // namespace
}  // namespace velmaris::action_items::testing

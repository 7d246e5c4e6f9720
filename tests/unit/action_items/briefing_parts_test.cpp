// The briefing's pure pieces: sorting the open items, choosing the items
// that go into the prompt, reading the model's replies and writing the
// record.
#include <gtest/gtest.h>

#include "action_items/briefing.hpp"
#include "core/record.hpp"

namespace velmaris::action_items {
namespace {

using database::repositories::ActionItem;

// Builds an open item with only id, priority, due date and creation time set. The default creation
// time is the day before the tests' today.
ActionItem item(std::string id, std::string priority, std::optional<std::string> due = std::nullopt,
                std::string created = "2026-06-09 08:00:00") {
    ActionItem out;
    out.id = std::move(id);
    out.priority = std::move(priority);
    out.due_date = std::move(due);
    out.created_at = std::move(created);
    return out;
}

TEST(BriefingLists, SortsByDueDateAndAge) {
    const std::vector<ActionItem> items = {
        item("late", "high", "2026-06-09"),       item("today", "low", "2026-06-10"),
        item("later", "medium", "2026-06-11"),    item("week-old", "medium", std::nullopt, "2026-06-03 23:59:59"),
        item("six-days", "medium", std::nullopt, "2026-06-04 00:00:00"), item("odd", "medium", std::nullopt, "bad"),
    };
    // Today is 2026-06-10 and the stale cutoff is 2026-06-03. A due date before today is overdue,
    // one equal to today is due today, and "later" lands in no list. Undated items all go to
    // no_due_date in input order. Only one is stale: 23:59:59 on 3 June counts as stale, midnight
    // on 4 June does not, and the unparsable "bad" creation time is never stale.
    const auto lists = sort_open_items(items, "2026-06-10", "2026-06-03");
    EXPECT_EQ(lists.overdue, std::vector<std::string>{"late"});
    EXPECT_EQ(lists.due_today, std::vector<std::string>{"today"});
    EXPECT_EQ(lists.no_due_date, (std::vector<std::string>{"week-old", "six-days", "odd"}));
    EXPECT_EQ(lists.stale, std::vector<std::string>{"week-old"});
}

TEST(BriefingSelection, CapsOverdueItemsThenFillsByPriority) {
    std::vector<ActionItem> items;
    // Thirty items, all overdue: o00 to o09 are low and o10 to o29 are high.
    for (int i = 0; i < 30; ++i) items.push_back(item(fmt::format("o{:02}", i), i < 10 ? "low" : "high", "2026-06-01"));
    // Open-item order puts the high ones first, as the repository does.
    std::ranges::stable_sort(items, {}, [](const ActionItem& a) { return a.priority == "high" ? 0 : 2; });
    const auto lists = sort_open_items(items, "2026-06-10", "2026-06-03");
    const auto top = select_top_priority_ids(items, lists, 20);
    ASSERT_EQ(top.size(), 20u);
    // The eight taken in the overdue step (o10 to o17) and the remaining highs (o18 to o29)
    // together reach the cap of 20, so no low item is chosen.
    EXPECT_EQ(top[0], "o10");
    EXPECT_EQ(top[7], "o17");  // eight from the overdue step
    EXPECT_EQ(top[19], "o29");  // the remaining high ones fill the list
}

TEST(BriefingSelection, NoDueDateQuotaEndsTheStepAndStaleCountsTowardsIt) {
    std::vector<ActionItem> items;
    for (int i = 0; i < 7; ++i) items.push_back(item(fmt::format("h{}", i), "high"));
    // The lows were created on 1 May, before the cutoff, so they are stale. All ten items are
    // undated.
    for (int i = 0; i < 3; ++i) items.push_back(item(fmt::format("s{}", i), "low", std::nullopt, "2026-05-01 00:00:00"));
    const auto lists = sort_open_items(items, "2026-06-10", "2026-06-03");
    const auto top = select_top_priority_ids(items, lists, 20);
    // h0..h5 by the quota, no low one in that step; the stale step adds s0..s2;
    // the fill adds h6.
    EXPECT_EQ(top, (std::vector<std::string>{"h0", "h1", "h2", "h3", "h4", "h5", "s0", "s1", "s2", "h6"}));
}

TEST(BriefingReplies, GamePlanKeepsOnlySentIdsAndThemesNeedAValidCluster) {
    // valid stands for the ids sent to the model; answered ids outside it are dropped.
    const std::set<std::string> valid = {"a", "b"};
    // The reply is wrapped in a lower-case json fence with surrounding spaces, which the parser
    // accepts. The unknown id "zz" is dropped, the extra "notes" member is not written, missing
    // lists come out empty, and a missing summary or reason becomes an empty string.
    auto plan = parse_analysis("game_plan",
                               " ```json\n{\"greeting\":\"Morning\",\"do_now\":[{\"id\":\"a\",\"summary\":\"S\","
                               "\"reason\":\"R\",\"notes\":1},{\"id\":\"zz\"}],\"defer\":[{\"id\":\"b\"}]}\n``` ",
                               valid);
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->greeting, "Morning");
    EXPECT_EQ(core::record::to_text(plan->analysis),
              R"({"type":"game_plan","doNow":[{"id":"a","summary":"S","reason":"R"}],"schedule":[],"delegate":[],)"
              R"("defer":[{"id":"b","summary":"","reason":""}]})");
    // A whitespace-only greeting passes, and a plan whose only id is unknown is still accepted,
    // unlike themes, where no valid cluster is an error.
    EXPECT_TRUE(parse_analysis("game_plan", R"({"greeting":" ","do_now":[{"id":"zz"}]})", valid));

    // Each case must fail with a message that starts with the given text. The cases are an empty
    // greeting, a null list, an item without an id, a duplicate key, trailing text, a themes reply
    // without clusters, clusters with no known id, and an upper-case fence tag.
    const struct {
        const char* mode;
        const char* reply;
        const char* error_start;
    } rejected[] = {
        {"game_plan", R"({"greeting":""})", "Empty greeting"},
        {"game_plan", R"({"greeting":"x","do_now":null})", "JSON parse error: "},
        {"game_plan", R"({"greeting":"x","do_now":[{"summary":"no id"}]})", "JSON parse error: "},
        {"game_plan", R"({"greeting":"x","greeting":"y"})", "JSON parse error: "},
        {"game_plan", R"({"greeting":"x"} trailing)", "JSON parse error: "},
        {"themes", R"({"greeting":"x"})", "JSON parse error: "},
        {"themes", R"({"greeting":"x","clusters":[{"items":[{"id":"zz"}]},{}]})",
         "No valid clusters after ID validation"},
        {"game_plan", "```JSON\n{\"greeting\":\"x\"}\n```", "JSON parse error: "},
    };
    for (const auto& c : rejected) {
        auto parsed = parse_analysis(c.mode, c.reply, valid);
        ASSERT_FALSE(parsed) << c.reply;
        // Only the prefix of the message is checked, so the parser's detail after "JSON parse
        // error: " may change freely.
        EXPECT_TRUE(parsed.error().message.starts_with(c.error_start)) << c.reply << " → " << parsed.error().message;
    }
    // The unknown id "x" and the empty cluster are dropped, and narrative defaults to an empty
    // string.
    auto themes = parse_analysis(
        "themes", R"({"greeting":"Hi","clusters":[{"theme":"T","items":[{"id":"b","summary":"B"},{"id":"x"}]},{}]})",
        valid);
    ASSERT_TRUE(themes) << themes.error().message;
    EXPECT_EQ(core::record::to_text(themes->analysis),
              R"({"type":"themes","clusters":[{"theme":"T","narrative":"","items":[{"id":"b","summary":"B"}]}]})");
}

TEST(BriefingRecord, WritesEveryMemberWithNullAnalysis) {
    // The record escapes the quotes in the greeting and names the section lists in camelCase,
    // writing empty ones as []. It writes analysis as null when unset and keeps the
    // fractional-second timestamp text as given.
    records::DailyBriefing briefing;
    briefing.mode = "game_plan";
    briefing.greeting = "Good \"morning\"";
    briefing.sections.overdue_ids = {"a"};
    briefing.generated_at = "2026-06-10T08:00:00.5+00:00";
    EXPECT_EQ(core::record::to_text(briefing),
              R"({"mode":"game_plan","greeting":"Good \"morning\"","sections":{"overdueIds":["a"],"dueTodayIds":[],)"
              R"("staleIds":[],"topPriorityIds":[]},"analysis":null,"generatedAt":"2026-06-10T08:00:00.5+00:00"})");
}

}  // namespace
}  // namespace velmaris::action_items

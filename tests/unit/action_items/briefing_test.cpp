// The daily briefing against the fake providers: the prompt built from a
// fixture of meetings and items, the record (golden), the fallback
// paragraph, the member-by-member translation and the start-up run.
#include "action_items/briefing.hpp"
#include "database/models.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/language.hpp"
#include "local_ai.hpp"
#include "model_fixture.hpp"

namespace velmaris::action_items::testing {
namespace {

using database::repositories::UserPreferencesRepository;
using fakes::FakeLlmProviders;

// A game-plan reply naming ai-late and ai-ghost under doNow and ai-old under schedule. ai-ghost is
// never put in the prompt, so the record drops it. With no delegate or defer keys here, those
// lists come out empty.
constexpr const char* kPlanReply =
    R"({"greeting":"Good morning","do_now":[{"id":"ai-late","summary":"Report","reason":"Overdue"},)"
    R"({"id":"ai-ghost","summary":"x","reason":"y"}],"schedule":[{"id":"ai-old","summary":"Wiki","reason":"No date"}]})";

class BriefingTest : public ModelTest {
protected:
    // The clock sits at 08:00 UTC, which becomes generatedAt. Against that day, ai-late (due the
    // 9th) is overdue, ai-today is due today, ai-next (due the 20th) is another open item, and
    // ai-old has no due date. ai-closed is passed true and appears in no prompt.
    BriefingTest() {
        // 10:00 local summer time, 08:00 UTC.
        clock_->set(local_time(2026, 6, 10, 10));
        add_meeting("m1", "Weekly sync");
        add_item("ai-late", std::string("m1"), "Send the report", "high", std::string("2026-06-09"), false,
                 "2026-06-08 10:00:00");
        add_item("ai-today", std::nullopt, "Call Dana", "medium", std::string("2026-06-10"), false,
                 "2026-06-09 12:00:00");
        add_item("ai-next", std::string("m1"), "Plan the offsite", "medium", std::string("2026-06-20"), false,
                 "2026-06-09 08:00:00");
        add_item("ai-old", std::string("m1"), "Tidy the wiki", "low", std::nullopt, false, "2026-05-01 09:00:00");
        add_item("ai-closed", std::string("m1"), "Closed", "high", std::nullopt, true);
    }
    // CLOUD_ROUTE_ACTIVE is a global that the start-up test switches off. Setting it back to true
    // here keeps that change from reaching later tests.
    ~BriefingTest() override { local_ai::CLOUD_ROUTE_ACTIVE = true; }
};

// The prompt groups the open items by date. Only high and low get a tag, medium gets none, and an
// item with no meeting shows as "standalone". topPriorityIds stays empty because no group fills
// it.
TEST_F(BriefingTest, BuildsThePromptFromTheOpenItemsAndKeepsOnlySentIds) {
    fake.queue(FakeLlmProviders::chat_reply(kPlanReply));
    const auto briefing = ok("action_items_generate_daily_briefing");
    EXPECT_EQ(user_prompt(),
              "OVERDUE (1):\n  id:ai-late — Send the report [HIGH] (due: 2026-06-09) (from: Weekly sync)\n\n"
              "DUE TODAY (1):\n  id:ai-today — Call Dana (due: 2026-06-10) (from: standalone)\n\n"
              "NO DUE DATE — schedule candidates (1):\n  id:ai-old — Tidy the wiki [LOW] [NO DUE DATE] (from: Weekly "
              "sync)\n\n"
              "OTHER OPEN ITEMS (1):\n  id:ai-next — Plan the offsite (due: 2026-06-20) (from: Weekly sync)");
    // doNow keeps only ai-late: ai-ghost was not among the ids sent. The section id lists come
    // from the grouping, not from the reply.
    EXPECT_EQ(briefing.dump(),
              R"({"mode":"game_plan","greeting":"Good morning","sections":{"overdueIds":["ai-late"],)"
              R"("dueTodayIds":["ai-today"],"staleIds":["ai-old"],"topPriorityIds":[]},"analysis":{"type":"game_plan",)"
              R"("doNow":[{"id":"ai-late","summary":"Report","reason":"Overdue"}],"schedule":[{"id":"ai-old",)"
              R"("summary":"Wiki","reason":"No date"}],"delegate":[],"defer":[]},)"
              R"("generatedAt":"2026-06-10T08:00:00+00:00"})");
}

// The first reply uses clusters whose only id (ai-ghost) was never sent, so no themes record can
// be built. A second request then asks for a plain paragraph, and that paragraph becomes the
// greeting.
TEST_F(BriefingTest, AnUnusableReplyFallsBackToTheParagraph) {
    fake.queue(FakeLlmProviders::chat_reply(R"({"greeting":"Hi","clusters":[{"items":[{"id":"ai-ghost"}]}]})"));
    fake.queue(FakeLlmProviders::chat_reply("A calm day ahead."));
    const auto briefing = ok("action_items_generate_daily_briefing", {{"mode", "themes"}});
    EXPECT_EQ(fake.request_count(), 2u);
    // The fallback request reuses the same user prompt as the first one.
    EXPECT_EQ(user_prompt(1), user_prompt(0));
    EXPECT_EQ(briefing["mode"], "themes");
    EXPECT_EQ(briefing["greeting"], "A calm day ahead.");
    // The fallback record carries the requested mode but has no analysis.
    EXPECT_TRUE(briefing["analysis"].is_null());

    // When the provider answers with an HTTP error, the command fails instead of returning null.
    fake.queue(fakes::Reply{.status = 500, .body = "{}"});
    EXPECT_FALSE(h.invoke("action_items_generate_daily_briefing").ok);
}

// The greeting goes through translate_text. The analysis goes through one path walk covering the
// summary and reason of all four lists, even the empty delegate and defer. No path names id, so
// ids keep their text.
TEST_F(BriefingTest, TranslatesTheRecordsOwnMembersButNotIds) {
    auto translator = std::make_shared<FakeTranslator>();
    install_translator(translator);
    ASSERT_TRUE(UserPreferencesRepository::set_translation_layer_enabled(pool(), true));
    shell::set_current_language("ja");
    fake.queue(FakeLlmProviders::chat_reply(kPlanReply));
    const auto briefing = ok("action_items_generate_daily_briefing");
    shell::set_current_language("en");
    EXPECT_EQ(briefing["greeting"], "Good morning [ja]");
    EXPECT_EQ(briefing["analysis"]["doNow"][0].dump(),
              R"({"id":"ai-late","summary":"Report [ja]","reason":"Overdue [ja]"})");
    EXPECT_EQ(briefing["analysis"]["schedule"][0]["summary"], "Wiki [ja]");
    EXPECT_EQ(translator->walked_paths,
              (std::vector<std::string>{"doNow[].summary", "doNow[].reason", "schedule[].summary", "schedule[].reason",
                                        "delegate[].summary", "delegate[].reason", "defer[].summary",
                                        "defer[].reason"}));

    // A failing greeting translation keeps the greeting, the walk still runs.
    translator->fail_text = true;
    shell::set_current_language("ja");
    fake.queue(FakeLlmProviders::chat_reply(kPlanReply));
    const auto second = ok("action_items_generate_daily_briefing");
    shell::set_current_language("en");
    // translate_text fails, so the greeting stays in English, while the path walk still marks the
    // summaries.
    EXPECT_EQ(second["greeting"], "Good morning");
    EXPECT_EQ(second["analysis"]["doNow"][0]["summary"], "Report [ja]");
}

// The plain summary uses its own format: "[HIGH PRIORITY]" and "[LOW PRIORITY]" tags, "Unknown
// meeting" for an item with no meeting, and no due dates. The completed item is left out. The
// model's reply is returned unchanged as a string.
TEST_F(BriefingTest, PlainSummaryListsEveryOpenItem) {
    fake.queue(FakeLlmProviders::chat_reply("Busy day."));
    EXPECT_EQ(ok("action_items_generate_briefing"), "Busy day.");
    EXPECT_EQ(user_prompt(),
              "Here are the open action items:\n\n- Send the report [HIGH PRIORITY] (from: Weekly sync)\n"
              "- Call Dana (from: Unknown meeting)\n- Plan the offsite (from: Weekly sync)\n"
              "- Tidy the wiki [LOW PRIORITY] (from: Weekly sync)\n\nGenerate a brief morning summary.");
}

// With the cloud route active, the start-up run sends no request at all.
TEST_F(BriefingTest, StartupBriefingIsStoredAndSentOncePerTwentyHours) {
    local_ai::CLOUD_ROUTE_ACTIVE = true;
    run_startup_daily_briefing(h.app(), pool());
    EXPECT_EQ(fake.request_count(), 0u);

    // With the route off, one run stores a single unread, undelivered notification and records its
    // own run time under the last-briefing key.
    local_ai::CLOUD_ROUTE_ACTIVE = false;
    fake.queue(FakeLlmProviders::chat_reply(kPlanReply));
    run_startup_daily_briefing(h.app(), pool());
    ASSERT_EQ(integer("SELECT COUNT(*) FROM notifications"), 1);
    EXPECT_EQ(text("SELECT title FROM notifications"), "Daily Briefing");
    EXPECT_EQ(text("SELECT body FROM notifications"), "Good morning");
    EXPECT_EQ(text("SELECT category FROM notifications"), "briefing");
    EXPECT_EQ(text("SELECT priority FROM notifications"), "normal");
    EXPECT_EQ(text("SELECT action_url FROM notifications"), "/action-items?briefing=restore");
    EXPECT_EQ(integer("SELECT is_read + delivered FROM notifications"), 0);
    // 36 characters is the length of a UUID in its hyphenated text form.
    EXPECT_EQ(integer("SELECT length(id) FROM notifications"), 36);
    const auto ready = h.events(std::string(kBriefingReadyEvent));
    const auto stored = h.events("notification-stored");
    ASSERT_EQ(ready.size(), 1u);
    ASSERT_EQ(stored.size(), 1u);
    // Event ids rise in emit order, so the stored-notification event comes before the
    // briefing-ready event.
    EXPECT_LT(stored[0].id, ready[0].id);
    EXPECT_EQ(stored[0].payload.dump(), R"({"unread_count":1})");
    // The notification's metadata is the same record that the ready event carries.
    EXPECT_EQ(text("SELECT metadata FROM notifications"), ready[0].payload.dump());
    EXPECT_EQ(text("SELECT value FROM user_preferences WHERE key = 'action_items_last_briefing'"),
              "2026-06-10T08:00:00+00:00");

    // stamp writes the last-briefing time as `ago` seconds before the fake clock's now.
    const auto stamp = [&](std::chrono::seconds ago) {
        const auto at = database::DateTimeUtc::from_time_point(clock_->now() - ago).to_sql_text();
        ASSERT_TRUE(UserPreferencesRepository::set(pool(), kLastBriefingKey, at));
    };
    // 72000 s is twenty hours. A stamp 60 s short of that, or one hour in the future, skips the
    // run, so the request count stays at 1.
    for (const auto ago : {std::chrono::seconds(72000 - 60), std::chrono::seconds(-3600)}) {
        stamp(ago);
        run_startup_daily_briefing(h.app(), pool());
    }
    EXPECT_EQ(fake.request_count(), 1u);
    // A stamp exactly twenty hours old lets the run go ahead: a second request and a second
    // notification.
    stamp(std::chrono::seconds(72000));
    fake.queue(FakeLlmProviders::chat_reply(kPlanReply));
    run_startup_daily_briefing(h.app(), pool());
    EXPECT_EQ(fake.request_count(), 2u);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM notifications"), 2);

    // The stored mode "stale" still gives a game plan at start-up.
    ASSERT_TRUE(UserPreferencesRepository::set(pool(), kLastBriefingKey, "not a time"));
    ASSERT_TRUE(UserPreferencesRepository::set(pool(), "briefing_mode", "stale"));
    fake.queue(FakeLlmProviders::chat_reply(kPlanReply));
    run_startup_daily_briefing(h.app(), pool());
    EXPECT_EQ(h.events(std::string(kBriefingReadyEvent)).back().payload["mode"], "game_plan");
}

}  // namespace
}  // namespace velmaris::action_items::testing

// The extraction job and the scan against the fake providers: the prompt
// the model receives, the stored items and extraction row, the event, and a
// re-extraction that replaces only the previous run's open items.
#include "action_items/extractor.hpp"
#include "action_items/service.hpp"
#include "core/runtime.hpp"
#include "core/uuid.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/language.hpp"
#include "lib/run_events.hpp"
#include "model_fixture.hpp"

namespace velmaris::action_items::testing {
namespace {

using core::Json;
using fakes::FakeLlmProviders;

// Each test starts with meeting m1 and a single segment from SPEAKER_00. With no speaker names
// set, the prompt shows that segment as "You:".
class ExtractionTest : public ModelTest {
protected:
    ExtractionTest() {
        add_meeting("m1", "Weekly sync");
        add_segment("m1", "We must send the slides.", "SPEAKER_00");
    }
    // Each segment row gets a fresh "t-" id. A null speaker is stored as NULL.
    void add_segment(std::string_view meeting, std::string_view text, std::optional<std::string> speaker,
                     std::string_view timestamp = "00:00") const {
        run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, speaker_id) VALUES (?, ?, ?, ?, ?)",
            "t-" + core::new_uuid_v4(), meeting, text, timestamp, speaker);
    }
    // Background jobs started by the extract and scan commands are waited on for up to ten
    // seconds. The test fails if they are still running.
    void wait_jobs() { ASSERT_TRUE(core::runtime().wait_idle(std::chrono::seconds(10))); }
    // Texts are sorted so the checks do not depend on insert order.
    std::vector<std::string> texts(std::string_view meeting = "m1") const {
        std::vector<std::string> out;
        const auto rows =
            pool().fetch_all("SELECT text FROM action_items WHERE meeting_id = ? ORDER BY text", meeting).value();
        for (const auto& row : rows) out.push_back(row.get<std::string>("text").value());
        return out;
    }
};

// Accepted shapes: a fenced block, an array wrapped in prose (extra keys are ignored and "High" is
// kept as given), bare strings that default to medium, [text, priority] pairs, and a padded empty
// array.
TEST(ItemReplies, ReadsTheAcceptedShapesAndRejectsTheRest) {
    const struct {
        const char* reply;
        std::vector<std::pair<std::string, std::string>> items;
    } accepted[] = {
        {"```json\n[{\"text\":\"A\",\"priority\":\"high\"}]\n```", {{"A", "high"}}},
        {"Sure! Here: [{\"text\":\"B\",\"priority\":\"High\",\"note\":1}] Hope it helps.", {{"B", "High"}}},
        {R"(["one", "two"])", {{"one", "medium"}, {"two", "medium"}}},
        {R"([["pair text", "low"]])", {{"pair text", "low"}}},
        {" [] ", {}},
    };
    for (const auto& c : accepted) {
        auto items = parse_items_response(c.reply);
        ASSERT_TRUE(items) << c.reply;
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& item : *items) got.emplace_back(item.text, item.priority);
        EXPECT_EQ(got, c.items) << c.reply;
    }
    // Rejected shapes: an object missing its priority, reversed brackets, plain text, a lone
    // object, and a pair with no priority. All of them give the same message.
    for (const char* reply : {R"([{"text":"no priority"}])", "] nothing [", "not json", R"({"text":"a"})",
                              R"([["only text"]])"}) {
        auto items = parse_items_response(reply);
        ASSERT_FALSE(items) << reply;
        EXPECT_EQ(items.error().message, "Failed to parse action items response as JSON array");
    }
    // After 199 ASCII bytes, the two-byte é is dropped whole rather than split.
    EXPECT_EQ(log_excerpt(std::string(199, 'a') + "é"), std::string(199, 'a'));
}

TEST_F(ExtractionTest, TranscriptComesFromSpeakersThenChunksThenPlainRows) {
    // speaker_names maps the raw speaker id to a display name, which is used as the line prefix.
    run("UPDATE meetings SET speaker_names = ? WHERE id = 'm1'", R"({"SPEAKER_00":"Ada"})");
    EXPECT_EQ(load_transcript_text(pool(), "m1").value(), "Ada: We must send the slides.");

    add_meeting("m-plain", "Plain");
    // A blank or null speaker gives no prefix. Lines are ordered by timestamp, not by insert
    // order.
    add_segment("m-plain", "Second.", std::string("  "), "00:02");
    add_segment("m-plain", "First.", std::nullopt, "00:01");
    EXPECT_EQ(load_transcript_text(pool(), "m-plain").value(), "First.\nSecond.");
    // A chunk row takes priority over the segments and is returned without trimming.
    run("INSERT INTO transcript_chunks (meeting_id, meeting_name, transcript_text, model, model_name, chunk_size, "
        "overlap, created_at) VALUES ('m-plain', 'Plain', ' Whole text ', 'm', 'n', 1, 0, '2026-06-10')");
    EXPECT_EQ(load_transcript_text(pool(), "m-plain").value(), " Whole text ");

    add_meeting("m-none", "None");
    // A meeting with no transcript gives an empty optional, not an error.
    EXPECT_EQ(load_transcript_text(pool(), "m-none").value(), std::nullopt);
}

TEST_F(ExtractionTest, StoresTheItemsTheModelFindsAndAnnouncesThem) {
    // The reply mixes the object and pair shapes. The pair's "urgent" is stored as medium.
    fake.queue(FakeLlmProviders::chat_reply(R"([{"text":"Send the slides","priority":"high"},["Book a room","urgent"]])"));
    run_extraction_job(h.app(), pool(), "m1");
    EXPECT_EQ(user_prompt(), "Extract all action items from this meeting transcript:\n\nYou: We must send the slides.");
    const auto body = core::parse_json(fake.requests()[0].body).value();
    EXPECT_EQ(body["temperature"], 0.3);

    EXPECT_EQ(texts(), (std::vector<std::string>{"Book a room", "Send the slides"}));
    EXPECT_EQ(text("SELECT priority FROM action_items WHERE text = 'Book a room'"), "medium");
    EXPECT_EQ(text("SELECT status FROM action_item_extractions"), "completed");
    EXPECT_EQ(integer("SELECT item_count FROM action_item_extractions"), 2);
    // raw_result is the parsed list written back out with the normalized priority and the keys in
    // sorted order.
    EXPECT_EQ(text("SELECT raw_result FROM action_item_extractions"),
              R"([{"priority":"high","text":"Send the slides"},{"priority":"medium","text":"Book a room"}])");
    const auto events = h.events(std::string(kExtractedEvent));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["count"], 2);
    EXPECT_EQ(events[0].payload["meetingId"], "m1");
    // The event lists the items in reply order, each with its new "ai-" id.
    EXPECT_TRUE(events[0].payload["items"][0]["id"].get<std::string>().starts_with("ai-"));
    EXPECT_EQ(events[0].payload["items"][1]["text"], "Book a room");
}

TEST_F(ExtractionTest, ReExtractionReplacesOnlyThePreviousRunsOpenItems) {
    // The first run stores two items. One is then completed, one is added by hand to m1, and m2
    // gets an item with the same text.
    fake.queue(FakeLlmProviders::chat_reply(R"([{"text":"Old task","priority":"low"},{"text":"Old done","priority":"low"}])"));
    run_extraction_job(h.app(), pool(), "m1");
    run("UPDATE action_items SET is_completed = 1 WHERE text = 'Old done'");
    ok("action_items_add", {{"meetingId", "m1"}, {"text", "My own task"}});
    add_meeting("m2", "Other");
    add_item("ai-m2", std::string("m2"), "Old task");

    // A failed run keeps every item and marks the row failed.
    fake.queue(fakes::Reply{.status = 500, .body = R"({"error":{"message":"overloaded"}})"});
    ok("action_items_extract", {{"meetingId", "m1"}});
    wait_jobs();
    EXPECT_EQ(texts(), (std::vector<std::string>{"My own task", "Old done", "Old task"}));
    // The extraction row reads failed with a count of 0, and the extracted count reports that 0.
    EXPECT_EQ(text("SELECT status FROM action_item_extractions"), "failed");
    EXPECT_EQ(integer("SELECT item_count FROM action_item_extractions"), 0);
    EXPECT_EQ(ok("action_items_get_extracted_count", {{"meetingId", "m1"}}), 0);

    // An unreadable reply too.
    fake.queue(FakeLlmProviders::chat_reply("I could not find any."));
    ok("action_items_extract", {{"meetingId", "m1"}});
    wait_jobs();
    // A reply that cannot be parsed stores the parse message in the row's error column and keeps
    // every item.
    EXPECT_EQ(text("SELECT error FROM action_item_extractions"), "Failed to parse action items response as JSON array");
    EXPECT_EQ(texts().size(), 3u);

    // The first successful run after the failures replaces the last completed
    // run's open items; the completed one and the hand-added one stay.
    fake.queue(FakeLlmProviders::chat_reply(R"(["Fresh task"])"));
    ok("action_items_extract", {{"meetingId", "m1"}});
    wait_jobs();
    // Only "Old task", open and from the last completed run, is replaced. The completed item and
    // the hand-added one stay.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Fresh task", "My own task", "Old done"}));
    fake.queue(FakeLlmProviders::chat_reply(R"(["Newest task"])"));
    ok("action_items_extract", {{"meetingId", "m1"}});
    wait_jobs();
    // The next run replaces "Fresh task" the same way. m2's item with matching text is never
    // touched.
    EXPECT_EQ(texts(), (std::vector<std::string>{"My own task", "Newest task", "Old done"}));
    EXPECT_EQ(texts("m2"), std::vector<std::string>{"Old task"});
    EXPECT_EQ(ok("action_items_get_extracted_count", {{"meetingId", "m1"}}), 1);
}

TEST_F(ExtractionTest, ASummarysReadyEventStartsTheExtractionThroughTheShell) {
    fake.queue(FakeLlmProviders::chat_reply(R"(["Send the slides"])"));
    // The shell handler reads meeting_id from the event payload and starts the extraction in the
    // background, which is why the test waits on the jobs.
    shell::on_action_items_extraction_ready(
        h.app(), framework::Event{.name = "action-items-extraction-ready", .payload = {{"meeting_id", "m1"}}});
    wait_jobs();
    EXPECT_EQ(texts(), std::vector<std::string>{"Send the slides"});
    EXPECT_EQ(h.events(std::string(kExtractedEvent)).size(), 1u);
}

TEST_F(ExtractionTest, NothingHappensWithoutTranscriptOrModel) {
    add_meeting("m-empty", "Empty");
    // A meeting with no transcript sends no request.
    run_extraction_job(h.app(), pool(), "m-empty");
    // With the settings row deleted there is no model, so even m1 sends nothing. No extraction row
    // and no event are written.
    run("DELETE FROM settings");
    run_extraction_job(h.app(), pool(), "m1");
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_item_extractions"), 0);
    EXPECT_TRUE(h.events(std::string(kExtractedEvent)).empty());
}

TEST_F(ExtractionTest, TranslatesItemTextsButNotPriorities) {
    auto translator = std::make_shared<FakeTranslator>();
    install_translator(translator);
    ASSERT_TRUE(database::repositories::UserPreferencesRepository::set_translation_layer_enabled(pool(), true));
    // "EN-gb" counts as English, so the walk never runs.
    shell::set_current_language("EN-gb");
    fake.queue(FakeLlmProviders::chat_reply(R"(["Send the slides"])"));
    run_extraction_job(h.app(), pool(), "m1");
    EXPECT_TRUE(translator->walked_paths.empty());
    shell::set_current_language("ja");
    fake.queue(FakeLlmProviders::chat_reply(R"([{"text":"Book a room","priority":"low"}])"));
    run_extraction_job(h.app(), pool(), "m1");
    shell::set_current_language("en");
    // Only each element's text is translated. The priority keeps "low" and the stored text carries
    // the marker.
    EXPECT_EQ(translator->walked_paths, std::vector<std::string>{"[].text"});
    EXPECT_EQ(text("SELECT priority FROM action_items WHERE text = 'Book a room [ja]'"), "low");
}

TEST_F(ExtractionTest, ScanTellsTheModelWhatExistsAndAddsWhatItFinds) {
    // One item is open and one is completed. Both appear in the scan's prompt as numbered lines
    // ahead of the transcript.
    add_item("ai-open", std::string("m1"), "Send the slides", "high");
    add_item("ai-done", std::string("m1"), "Book a room", "high", std::nullopt, true);
    run("INSERT INTO action_item_extractions (meeting_id, status, item_count) VALUES ('m1', 'completed', 1)");
    fake.queue(FakeLlmProviders::chat_reply(R"([{"text":"A","priority":"high"},{"text":"B","priority":"urgent"},["C","low"]])"));
    ok("action_items_scan", {{"meetingId", "m1"}});
    wait_jobs();
    EXPECT_EQ(user_prompt(),
              "Extract all action items from this meeting transcript:\n\nIMPORTANT: The following action items already "
              "exist. Do NOT include any of these or items that are essentially the same:\n1. Send the slides\n2. Book "
              "a room\n\nYou: We must send the slides.");
    // The three found items are added next to the two that exist. "urgent" becomes medium, and C,
    // third in the reply, gets sort order 2.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items"), 5);
    EXPECT_EQ(integer("SELECT sort_order FROM action_items WHERE text = 'C'"), 2);
    EXPECT_EQ(text("SELECT priority FROM action_items WHERE text = 'B'"), "medium");
    // The scan overwrites the existing row: raw_result becomes "[]" and item_count becomes the new
    // count, 3.
    EXPECT_EQ(text("SELECT raw_result FROM action_item_extractions"), "[]");
    EXPECT_EQ(integer("SELECT item_count FROM action_item_extractions"), 3);
    ASSERT_EQ(h.events(std::string(kExtractedEvent)).size(), 1u);
    EXPECT_EQ(h.events(std::string(kExtractedEvent))[0].payload["count"], 3);

    // A failing provider: the empty announcement, nothing stored.
    fake.queue(fakes::Reply{.status = 401, .body = "{}"});
    ok("action_items_scan", {{"meetingId", "m1"}});
    wait_jobs();
    ASSERT_EQ(h.events(std::string(kExtractedEvent)).size(), 2u);
    EXPECT_EQ(h.events(std::string(kExtractedEvent))[1].payload.dump(), R"({"count":0,"items":[],"meetingId":"m1"})");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM action_items"), 5);
}

}  // namespace
}  // namespace velmaris::action_items::testing

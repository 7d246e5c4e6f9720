// The summary job end to end: a migrated database seeded as at start-up,
// the fake providers for the model and the fake cloud service, the real
// notification manager slot and events.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/runtime.hpp"
#include "database/repositories/setting.hpp"
#include "database/repositories/user_preferences.hpp"
#include "database/setup.hpp"
#include "fakes/cloud_api.hpp"
#include "fakes/llm_providers.hpp"
#include "framework/store.hpp"
#include "lib/language.hpp"
#include "local_ai.hpp"
#include "summary/service.hpp"
#include "support/log_capture.hpp"
#include "unit/api/api_fixture.hpp"

namespace velmaris::summary {
namespace {

using core::Json;
using fakes::FakeLlmProviders;

// Compares with a file of golden/; VELMARIS_UPDATE_GOLDEN=1 rewrites it.
void expect_golden(const std::string& name, const std::string& actual) {
    const char* source = std::getenv("VELMARIS_SOURCE_DIR");
    // The path is relative to VELMARIS_SOURCE_DIR, or to the working directory when that is unset.
    const auto path = std::filesystem::path(source ? source : ".") / "tests/unit/summary/golden" / name;
    if (std::getenv("VELMARIS_UPDATE_GOLDEN")) {
        // In update mode the file is written and nothing is compared, so the test passes whatever
        // the output.
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    // A missing file reads as empty, so the comparison then fails.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(actual, text.str()) << name;
}

// The system and user prompt of a chat request to the fake.
std::pair<std::string, std::string> prompts_of(const fakes::ReceivedRequest& request) {
    auto body = core::parse_json(request.body);
    EXPECT_TRUE(body) << request.body;
    if (!body) return {};
    // Assumes the chat layout, with the system message first and the user message second. A body
    // that is not JSON fails the test and yields two empty strings.
    const auto& messages = (*body)["messages"];
    return {messages[0]["content"].get<std::string>(), messages[1]["content"].get<std::string>()};
}

// Leaves the database as a start command would: built-in templates seeded, an openai key stored,
// meeting m1 with a PENDING process row and running state. Providers point at the fake and the
// cloud route is off; the destructor turns the route back on and clears the endpoints.
class SummaryJob : public api::testing::ApiTest {
protected:
    SummaryJob() {
        database::setup::seed_builtin_templates(db_.manager());
        set_provider_endpoints(llm.endpoints());
        local_ai::CLOUD_ROUTE_ACTIVE = false;
        EXPECT_TRUE(database::repositories::SettingsRepository::save_api_key(pool(), "openai", "sk-test"));
        add_meeting("m1", "Untitled");
        run("UPDATE meetings SET is_private = 0");  // meetings are private unless the user says otherwise
        run("INSERT INTO summary_processes (meeting_id, status, created_at, updated_at) VALUES ('m1', 'PENDING', "
            "'2026-03-01T09:30:00+00:00', '2026-03-01T09:30:00+00:00')");
        run("UPDATE meetings SET auto_summary_state = 'running'");
    }
    ~SummaryJob() override {
        local_ai::CLOUD_ROUTE_ACTIVE = true;
        set_provider_endpoints({});
    }
    SummaryJobRequest request(std::string template_id = "", bool regenerate = false) {
        // An empty template id selects the built-in meeting template, as the first test's stored
        // template field shows.
        return {"m1", "[00:00:01] Ana: We ship on Friday.", "openai", "gpt-4o", "", std::move(template_id), "", regenerate};
    }
    // Results are read right after this returns, so the whole job, including its database writes,
    // finishes within the call.
    void run_job(SummaryJobRequest r) { process_meeting_summary(h.app(), pool(), std::move(r)); }
    Json stored() {
        auto text_value = text("SELECT result FROM summary_processes WHERE meeting_id = 'm1'");
        // Null when no result is stored.
        return text_value ? *core::parse_json(*text_value) : Json(nullptr);
    }
    std::optional<std::string> status() { return text("SELECT status FROM summary_processes WHERE meeting_id = 'm1'"); }
    std::optional<std::string> state() { return text("SELECT auto_summary_state FROM meetings WHERE id = 'm1'"); }
    std::optional<std::string> failure() { return text("SELECT error FROM summary_processes WHERE meeting_id = 'm1'"); }
    void configure_cloud(const std::string& base) {
        // The cloud route needs a backend URL and a service key in settings.json, plus an access
        // token in auth.json. A later test checks that both reach the service as headers.
        auto settings = *framework::StoreManager::of(h.app())->load("settings.json");
        ASSERT_TRUE(settings->set("velmarisBackendUrl", base));
        ASSERT_TRUE(settings->set("velmarisApiKey", "svc-key"));
        ASSERT_TRUE((*framework::StoreManager::of(h.app())->load("auth.json"))->set("accessToken", "tok"));
    }

    FakeLlmProviders llm;
};

TEST_F(SummaryJob, ABuiltInTemplateGetsItsRenderedPromptAndTheNotesAreStored) {
    llm.set_reply_text("# Friday Launch\n\n**Summary**\nWe ship on Friday.");
    run_job(request());
    ASSERT_EQ(llm.request_count(), 1u);
    const auto [system, user] = prompts_of(llm.requests()[0]);
    expect_golden("standard_meeting_system.txt", system);
    // The transcript is wrapped in transcript_chunks tags and ends with a newline.
    EXPECT_EQ(user, "<transcript_chunks>\n[00:00:01] Ana: We ship on Friday.\n</transcript_chunks>\n");

    EXPECT_EQ(status(), "completed");
    EXPECT_EQ(state(), "completed");
    const auto doc = stored();
    // The leading "# " heading is cut from the markdown and becomes both meeting_name and the
    // meeting title.
    EXPECT_EQ(doc["markdown"], "**Summary**\nWe ship on Friday.");
    EXPECT_EQ(doc["meeting_name"], "Friday Launch");
    EXPECT_EQ(doc["template"], "meeting");
    EXPECT_TRUE(doc["lecture_summary_json"].is_null());
    EXPECT_TRUE(doc["generated_at"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(text("SELECT title FROM meetings WHERE id = 'm1'"), "Friday Launch");
    // The local path announces action-items-extraction-ready with the meeting id.
    // summary-completed belongs to the cloud path.
    ASSERT_EQ(h.events("action-items-extraction-ready").size(), 1u);
    EXPECT_EQ(h.events("action-items-extraction-ready")[0].payload, (Json{{"meeting_id", "m1"}}));
    EXPECT_TRUE(h.events("summary-completed").empty());
}

TEST_F(SummaryJob, FinishedNotesAreTranslatedIntoTheInterfaceLanguageWhenTheLayerIsOn) {
    ASSERT_TRUE(database::repositories::UserPreferencesRepository::set_translation_layer_enabled(pool(), true));
    const std::string english = "# Friday Launch\n\n**Summary**\nWe ship on Friday.";
    struct Case {
        std::string language;
        std::optional<fakes::Reply> translation;  // none: no translation request expected
        std::string markdown;
    };
    // German with a working translation stores the translated body. German with a failing
    // translation keeps the English body and logs the failure. en-GB needs no translation, so no
    // second request is made.
    const std::vector<Case> cases = {
        {"de", FakeLlmProviders::chat_reply("**Zusammenfassung**\nWir liefern am Freitag."),
         "**Zusammenfassung**\nWir liefern am Freitag."},
        {"de", fakes::Reply{.status = 500, .body = "down"}, "**Summary**\nWe ship on Friday."},
        {"en-GB", std::nullopt, "**Summary**\nWe ship on Friday."},
    };
    velmaris::testing::LogCapture logs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        shell::set_current_language(c.language);
        // The fake keeps requests across cases, so each case counts from its own starting point.
        const auto before = llm.request_count();
        llm.queue(FakeLlmProviders::chat_reply(english));
        if (c.translation) llm.queue(*c.translation);
        run_job(request());
        EXPECT_EQ(llm.request_count() - before, c.translation ? 2u : 1u);
        EXPECT_EQ(stored()["markdown"], c.markdown);
        EXPECT_EQ(stored()["meeting_name"], "Friday Launch");  // the title keeps the generated language
        if (c.translation) {
            // The case's second request is the translation. It carries only the markdown body, not
            // the title heading.
            const auto [system, user] = prompts_of(llm.requests()[before + 1]);
            EXPECT_NE(system.find("German"), std::string::npos);
            EXPECT_EQ(user, "**Summary**\nWe ship on Friday.");
        }
    }
    // Resets the process-wide language so later tests start from "en".
    shell::set_current_language("en");
    EXPECT_TRUE(logs.contains("[Translation] layer engaged for meeting_id=m1, target_lang=de"));
    EXPECT_TRUE(logs.contains("[Translation] markdown translation failed for m1: "));
}

TEST_F(SummaryJob, AUserTemplateGetsItsSkeletonInTheUserPrompt) {
    run("INSERT INTO templates (id, name, description, content, is_builtin) VALUES ('custom_retro', 'Retro', 'Mine', ?, 0)",
        R"({"name":"Retro","description":"Mine","sections":[{"id":"a","title":"Action Items","instruction":"List every task.","format":"table","itemFormat":"| Task | Owner |"},{"id":"b","title":"Overview","instruction":"Summarise the meeting.","format":"auto"}]})");
    // A template id outside the built-ins is loaded from the templates table; its sections, custom
    // prompt and notes shape the golden prompts.
    auto r = request("custom_retro");
    r.custom_prompt = "Focus on dates.";
    r.notes_markdown = "- remember Friday";
    run_job(r);
    ASSERT_EQ(llm.request_count(), 1u);
    const auto [system, user] = prompts_of(llm.requests()[0]);
    expect_golden("user_template_system.txt", system);
    expect_golden("user_template_user.txt", user);
}

TEST_F(SummaryJob, TheAiTitleCutLeavesTextBeforeTheHeading) {
    struct Case {
        std::string reply;
        std::optional<std::string> title;  // meeting_name stored
        std::string markdown;
        std::string meeting_title;
    };
    // Text before the heading stays in the markdown, and only the heading line is cut. A "#"
    // inside a line is not a heading. Without any heading, meeting_name is null and the title
    // stays "Untitled".
    const std::vector<Case> cases = {
        {"Sure, here are your notes:\n\n# Weekly Sync\n\nBody", "Weekly Sync", "Sure, here are your notes:\n\nBody", "Weekly Sync"},
        {"# C# Guild\n\nUse C# 12 and #pragma once.", "C# Guild", "Use C# 12 and #pragma once.", "C# Guild"},
        {"No heading, just text.", std::nullopt, "No heading, just text.", "Untitled"},
    };
    for (const auto& c : cases) {
        // Resets the title each round so the previous case's title does not carry over.
        run("UPDATE meetings SET title = 'Untitled', title_user_set = 0");
        llm.set_reply_text(c.reply);
        run_job(request());
        const auto doc = stored();
        EXPECT_EQ(doc["markdown"], c.markdown) << c.reply;
        EXPECT_EQ(doc["meeting_name"], c.title ? Json(*c.title) : Json(nullptr)) << c.reply;
        EXPECT_EQ(text("SELECT title FROM meetings WHERE id = 'm1'"), c.meeting_title) << c.reply;
    }
    // A regeneration and a title the user chose keep the meeting title.
    for (bool regenerate : {true, false}) {
        // A regeneration with an unset title, then a first run with a user-set title. Both keep
        // "Mine", yet still store the cut markdown and meeting_name.
        run("UPDATE meetings SET title = 'Mine', title_user_set = ?", regenerate ? 0 : 1);
        llm.set_reply_text("# Other\n\nBody");
        run_job(request("", regenerate));
        EXPECT_EQ(text("SELECT title FROM meetings WHERE id = 'm1'"), "Mine");
        EXPECT_EQ(stored()["markdown"], "Body");
        EXPECT_EQ(stored()["meeting_name"], "Other");
    }
}

TEST_F(SummaryJob, FailuresAreRecordedWithTheirTexts) {
    struct Case {
        std::string provider;
        std::string expected;
    };
    // Each failure marks both the process and the meeting as failed.
    const std::vector<Case> cases = {
        {"mystery", "Unsupported LLM provider: mystery"},
        {"groq", "Api key not found for groq"},
        // The engine has no key to look up; this edition has no engine either.
        {"stonewisp", "StoneWisp LLM error: StoneWisp LLM not available"},
    };
    for (const auto& c : cases) {
        auto r = request();
        r.provider = c.provider;
        run_job(r);
        EXPECT_EQ(status(), "failed");
        EXPECT_EQ(state(), "failed");
        // Only the start is compared, so detail appended to the stored text is allowed.
        EXPECT_TRUE(failure()->starts_with(c.expected)) << *failure();
    }
    // A template id that is not seeded fails before any model request.
    run_job(request("weekly_sync"));
    EXPECT_EQ(failure(), "Failed to load template 'weekly_sync': Template 'weekly_sync' not found");
    EXPECT_EQ(llm.request_count(), 0u);
    EXPECT_TRUE(h.events("action-items-extraction-ready").empty());
}

TEST_F(SummaryJob, OnlyTheNewerOfTwoRunsStoresAndAnnounces) {
    // The first run's reply is held 1.5 s. The second run starts only once the first request has
    // reached the fake, and it finishes first.
    llm.queue(fakes::Reply{.status = 200,
                           .headers = {{"Content-Type", "application/json"}},
                           .body = FakeLlmProviders::chat_reply("# Slow\n\nfirst run").body,
                           .delay = std::chrono::milliseconds(1500)});
    llm.queue(FakeLlmProviders::chat_reply("# Fast\n\nsecond run"));
    std::thread first([&] { run_job(request()); });
    while (llm.request_count() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run_job(request());
    first.join();
    // The older run's late reply is dropped, leaving neither its text, its title nor a second
    // event.
    EXPECT_EQ(stored()["markdown"], "second run");
    EXPECT_EQ(text("SELECT title FROM meetings WHERE id = 'm1'"), "Fast");
    EXPECT_EQ(h.events("action-items-extraction-ready").size(), 1u);
}

TEST_F(SummaryJob, APrivateMeetingRunsLocallyWhileTheCloudRouteIsActive) {
    fakes::CloudApi cloud;
    configure_cloud(cloud.base_url());
    // Turned on here after the fixture turned it off; the destructor resets it anyway.
    local_ai::CLOUD_ROUTE_ACTIVE = true;
    run("UPDATE meetings SET is_private = 1");
    run_job(request());
    // A private meeting never contacts the service and completes through the fake provider.
    EXPECT_EQ(cloud.requests().size(), 0u);
    EXPECT_EQ(status(), "completed");

    run("UPDATE meetings SET is_private = 0");
    // For a meeting that is not private, a 503 fails the job with a fixed message and does not
    // fall back to the local path.
    cloud.set_summarize_reply(fakes::Reply::text(503, "busy"));
    run_job(request());
    EXPECT_EQ(failure(), "The cloud summary is unavailable right now. Please try again.");
    EXPECT_EQ(state(), "failed");
}

TEST_F(SummaryJob, ACloudSummaryIsStoredAndAnnouncedWithoutTheLocalPath) {
    fakes::CloudApi cloud;
    configure_cloud(cloud.base_url());
    run("UPDATE meetings SET template_id = 'retrospective'");
    auto r = request("retrospective");
    run_job(r);
    const auto requests = cloud.requests();
    // A sync push of the meeting comes before the summarize call.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/v1/sync/push");
    EXPECT_EQ(requests[1].target, "/api/v1/meetings/m1/summarize");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer tok");
    EXPECT_EQ(requests[1].header("x-api-key"), "svc-key");
    EXPECT_EQ(requests[0].body,
              R"({"folders":[],"meetings":[{"id":"m1","is_private":false,"status":"completed","tags":[],"title":"Untitled Meeting","title_user_set":false}],"summaries":[],"templates":[],"transcripts":[],"user_notes":[]})");
    EXPECT_EQ(*core::parse_json(requests[1].body),
              (Json{{"custom_prompt", ""}, {"model_name", "gpt-4o"}, {"model_provider", "openai"},
                    {"template_id", "retrospective"}, {"transcript", "[00:00:01] Ana: We ship on Friday."},
                    {"user_notes_markdown", ""}}));
    // The cloud result is used as it is: no local model request and no action-items event.
    EXPECT_EQ(llm.request_count(), 0u);
    EXPECT_EQ(stored()["markdown"], "From the cloud.");
    EXPECT_EQ(stored()["meeting_name"], "Cloud notes");
    EXPECT_EQ(text("SELECT title FROM meetings WHERE id = 'm1'"), "Cloud notes");
    EXPECT_EQ(state(), "completed");
    ASSERT_EQ(h.events("summary-completed").size(), 1u);
    // Only the cloud path tags the event with its source.
    EXPECT_EQ(h.events("summary-completed")[0].payload, (Json{{"meeting_id", "m1"}, {"source", "cloud"}}));
    EXPECT_TRUE(h.events("action-items-extraction-ready").empty());

    // An error of the service falls back to the local route.
    cloud.set_summarize_reply(fakes::Reply::text(401, "no access"));
    velmaris::testing::LogCapture log;
    run_job(request());
    // A 401, unlike the 503 above, is logged and the job carries on locally, making the fake's
    // only request.
    EXPECT_TRUE(log.contains("☁️ Cloud summarization failed for m1: Summarize returned 401 Unauthorized: no access."));
    EXPECT_EQ(llm.request_count(), 1u);
}

TEST_F(SummaryJob, PlainHttpToAnotherHostCountsAsNotConfigured) {
    // A plain-http URL to a host other than the local fakes counts as no cloud configured, so the
    // job runs locally and completes.
    configure_cloud("http://example.invalid");
    velmaris::testing::LogCapture log;
    run_job(request());
    EXPECT_EQ(status(), "completed");
    EXPECT_TRUE(log.contains("☁️ Cloud summarization not available for m1."))
        << fmt::format("{}", fmt::join(log.messages_of("app_lib::summary::service"), "\n"));
}

TEST_F(SummaryJob, TheStartCommandRunsTheJobInTheBackground) {
    llm.set_reply_text("# Planning\n\nNotes.");
    // Here the real launcher runs, so the start command returns at once and the job runs in the
    // background.
    ok("api_process_transcript", {{"text", "We plan."}, {"model", "openai"}, {"modelName", "gpt-4o"},
                                  {"meetingId", "m1"}, {"userNotesMarkdown", ""}});
    // Waits up to 10 s for the background job before reading its status.
    core::runtime().wait_idle(std::chrono::seconds(10));
    auto status_reply = ok("api_get_summary", {{"meetingId", "m1"}});
    EXPECT_EQ(status_reply["status"], "completed");
    EXPECT_EQ(status_reply["autoSummaryState"], "completed");
    EXPECT_EQ(status_reply["meetingName"], "Planning");
    EXPECT_EQ(status_reply["data"]["markdown"], "Notes.");
    EXPECT_EQ(h.events("action-items-extraction-ready").size(), 1u);
}

}  // namespace
}  // namespace velmaris::summary

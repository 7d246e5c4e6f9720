/*
 * Checks the application set-up hook on a headless app whose start-up seams record their calls.
 * SetupTest replaces the scheduler, database, dictation, template, prompt-cache and telemetry
 * seams with lambdas that append to a mutex-guarded list. The notification manager is a stub whose
 * line hook_lines drops. Tests cover the order of steps and log lines, and which failures end
 * set-up (deep-link registration, database) while others are logged and passed over (tray,
 * resource and data folders). They also cover the developer-tools variable and how deep links and
 * system-audio events reach the page and the log.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/setup.hpp"
#include "support/log_capture.hpp"
#include "tray/tray.hpp"
#include "unit/lib/shell_fixture.hpp"

namespace velmaris::shell {
namespace {

using testing::LogCapture;

// Records which seams the hook called, in order.
class SetupTest : public testing::ShellTest {
protected:
    SetupTest() {
        // Shared by every seam; the list is guarded because calls() settles the runtime's tasks
        // before reading, and seams may run on them.
        auto note = [this](std::string what) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(what));
        };
        seams.start_action_items_scheduler = [note](framework::App&) { note("scheduler"); };
        seams.initialize_database = [this, note](framework::App&) -> core::Status {
            note("database");
            // A test sets database_failure before build_app to make this step fail with that text;
            // left empty, it succeeds.
            if (!database_failure.empty()) return core::fail(database_failure);
            return core::ok();
        };
        seams.dictation_init = [note](framework::App&) { note("dictation"); };
        seams.set_bundled_templates_dir = [note](const std::filesystem::path& p) { note("templates " + p.string()); };
        seams.set_prompt_cache_path = [note](const std::filesystem::path& p) { note("prompts " + p.string()); };
        seams.telemetry_settings_path = [note](const std::filesystem::path& p) { note("telemetry settings " + p.string()); };
        seams.telemetry_queue_path = [note](const std::filesystem::path& p) { note("telemetry queue " + p.string()); };
        seams.init_telemetry = [note](framework::App&) {
            note("telemetry start");
            return core::ok();
        };
        // The notification start-up succeeds quietly apart from its own line.
        seams.init_notification_manager =
            [](framework::App&) -> core::Result<std::shared_ptr<notifications::NotificationManager>> { return nullptr; };
    }

    std::vector<std::string> calls() {
        // Settling first lets steps started as background tasks record before the list is copied.
        settle();
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> hook_lines(const LogCapture& logs) {
        settle();
        std::vector<std::string> out;
        // The notification stub's line is dropped, so the comparison covers only the hook's own
        // lines.
        for (const auto& line : logs.messages_of("app_lib"))
            if (line != "Notification system initialized with default permissions") out.push_back(line);
        return out;
    }
    // The app data folder under the root, named by the identifier; the prompt cache and both
    // telemetry paths are built from it.
    std::string data() { return (root / "data" / "app.velmaris.desktop").string(); }

    std::string database_failure;

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

TEST_F(SetupTest, StepsAndLogLinesInTheirOrder) {
    // Creating bin/resources lets the resource folder resolve, so templates point at its templates
    // subfolder.
    std::filesystem::create_directories(root / "bin" / "resources");
    LogCapture logs;
    auto& app = build_app();
    ASSERT_TRUE(setup_app(app));

    EXPECT_EQ(hook_lines(logs),
              (std::vector<std::string>{
                  "Application setup complete", "Initializing notification system...",
                  "Initializing bundled templates directory...",
                  "Setting bundled templates directory to: \"" + (root / "bin" / "resources" / "templates").string() + "\"",
                  "Initializing prompt cache path...",
                  "Setting prompt cache path to: \"" + data() + "/prompts-cache.json\"",
                  "Initializing telemetry system...", "Telemetry paths initialized"}));
    // The scheduler starts before the database and dictation after it. Then come templates, the
    // prompt cache file in the data folder, both telemetry paths set to the data folder itself,
    // and finally telemetry start.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "scheduler", "database", "dictation",
                           "templates " + (root / "bin" / "resources" / "templates").string(),
                           "prompts " + data() + "/prompts-cache.json", "telemetry settings " + data(),
                           "telemetry queue " + data(), "telemetry start"}));
    // The velmaris scheme is registered, the tray exists, and main has exactly one handler
    // installed.
    EXPECT_EQ(backend.deep_links->registered(), (std::vector<std::string>{"velmaris"}));
    EXPECT_TRUE(backend.tray->tray(tray::kTrayId));
    EXPECT_EQ(main_window()->handler_count(), 1u);  // close-to-tray
    EXPECT_TRUE(logs.contains("[lifecycle] close-to-tray installed on 'main'"));
}

TEST_F(SetupTest, FailedDeepLinkRegistrationEndsStartUpBeforeTheTrayAndTheDatabase) {
    // A deep-link registration failure returns its text unchanged before the tray is made or any
    // recorded seam runs.
    backend.deep_links->failures().fail("register", "Failed to register the deep-link scheme velmaris: read-only");
    auto set_up = setup_app(build_app());
    ASSERT_FALSE(set_up);
    EXPECT_EQ(set_up.error().message, "Failed to register the deep-link scheme velmaris: read-only");
    EXPECT_FALSE(backend.tray->tray(tray::kTrayId));
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(SetupTest, FailedTrayIsLoggedAndStartUpGoesOn) {
    // A tray failure is only logged, and main stays visible since no tray can bring it back.
    backend.tray->failures().fail("create", "no StatusNotifier host");
    LogCapture logs;
    ASSERT_TRUE(setup_app(build_app()));
    EXPECT_TRUE(logs.contains("Failed to create system tray: no StatusNotifier host"));
    const auto c = calls();
    ASSERT_GE(c.size(), 2u);
    // The database is still the second step, right after the scheduler.
    EXPECT_EQ(c[1], "database");
    EXPECT_TRUE(main_window()->is_visible());
}

TEST_F(SetupTest, FailedDatabaseSetUpStopsStartUpWithItsText) {
    // The database text comes back behind the Failed to initialize database prefix, and set-up
    // stops there, so dictation and later steps never run.
    database_failure = "error communicating with database: disk I/O error";
    auto set_up = setup_app(build_app());
    ASSERT_FALSE(set_up);
    EXPECT_EQ(set_up.error().message, "Failed to initialize database: error communicating with database: disk I/O error");
    EXPECT_EQ(calls(), (std::vector<std::string>{"scheduler", "database"}));
}

TEST_F(SetupTest, UnresolvableResourceFolderLeavesOnlyTheTemplatesUnset) {
    // With no resource folder only the templates are skipped; the prompt cache and telemetry still
    // go ahead.
    LogCapture logs;  // no resources folder exists under the root
    ASSERT_TRUE(setup_app(build_app()));
    EXPECT_TRUE(logs.contains("Failed to resolve resource directory for templates"));
    const auto c = calls();
    EXPECT_EQ(std::count_if(c.begin(), c.end(), [](const auto& s) { return s.starts_with("templates"); }), 0);
    EXPECT_NE(std::find(c.begin(), c.end(), "prompts " + data() + "/prompts-cache.json"), c.end());
    EXPECT_NE(std::find(c.begin(), c.end(), "telemetry start"), c.end());
}

TEST_F(SetupTest, UnresolvableAppDataFolderSetsNoPromptCacheAndStartsNoTelemetry) {
    // Only the resource folder and config home are given; with neither HOME nor XDG_DATA_HOME the
    // app data folder cannot resolve.
    std::filesystem::create_directories(root / "res");
    core::PathInputs inputs;  // no HOME, no XDG_DATA_HOME
    inputs.environment = {{"VELMARIS_RESOURCE_DIR", (root / "res").string()},
                          {"XDG_CONFIG_HOME", (root / "config").string()}};
    // Assigned before build_app, which reads paths.
    paths = core::Paths("app.velmaris.desktop", inputs);
    LogCapture logs;
    ASSERT_TRUE(setup_app(build_app()));
    EXPECT_TRUE(logs.contains("Failed to resolve app data directory for prompts cache"));
    EXPECT_TRUE(logs.contains("Failed to resolve app data directory for telemetry"));
    EXPECT_FALSE(logs.contains("Telemetry paths initialized"));
    // Templates still come from the resource folder, but the prompt cache and telemetry are
    // skipped, and telemetry is never started.
    EXPECT_EQ(calls(), (std::vector<std::string>{"scheduler", "database", "dictation",
                                                 "templates " + (root / "res" / "templates").string()}));
}

TEST_F(SetupTest, DeveloperToolsOpenOnlyForExactlyOne) {
    // Only the exact text 1 opens developer tools. Other spellings of true, a leading zero, a
    // trailing space, an empty value and an unset variable do not.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"1", true}, {"true", false}, {"01", false}, {"1 ", false}, {"", false}, {nullptr, false}};
    auto& app = build_app();
    for (const auto& [value, opens] : cases) {
        SCOPED_TRACE(value ? value : "(unset)");
        if (value) setenv(kDevtoolsVariable, value, 1);
        else unsetenv(kDevtoolsVariable);
        // Each case gets a fresh App with its own facilities, reusing the fixture app's
        // configuration under its own temporary root so no window state carries over.
        testing::TempDir other;
        auto f = framework::headless::make_headless_facilities();
        framework::App a(framework::AppOptions{app.config(), core::Paths::rooted_at(other.path(), "app.velmaris.desktop"),
                                               {}, nullptr},
                         f.facilities());
        ASSERT_TRUE(a.windows().create(a.config().windows.front()));
        ASSERT_TRUE(setup_app(a));
        EXPECT_EQ(f.windows->window("main")->devtools_open(), opens);
        // Settling here runs that refresh before a and f are destroyed at the end of the
        // iteration.
        settle();  // the new tray's first refresh refers to `a`
    }
    // Unset afterwards so the value cannot reach other tests.
    unsetenv(kDevtoolsVariable);
}

TEST_F(SetupTest, DeepLinksReachThePageAsOneStringAndAreLoggedWithoutQueries) {
    auto& app = build_app();
    ASSERT_TRUE(setup_app(app));
    record_events();
    LogCapture logs;
    // The links arrive as one JSON-list string and reach the page unchanged. The log shows them
    // without query or fragment, so the token never appears.
    const std::string list = R"(["velmaris://auth/confirm?token=secret","velmaris://welcome-back#frag"])";
    ASSERT_TRUE(app.events().emit(kNewDeepLinkEvent, core::Json(list)));
    const auto sent = events_named("deep-link");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].payload.is_string());
    const auto links = core::Json::parse(sent[0].payload.get<std::string>());
    EXPECT_EQ(links, core::Json::parse(list));
    EXPECT_EQ(logs.messages_of("app_lib"),
              (std::vector<std::string>{
                  R"(Deep link received: "[\"velmaris://auth/confirm\",\"velmaris://welcome-back\"]")"}));
    EXPECT_FALSE(logs.contains("secret"));
}

TEST_F(SetupTest, DeepLinkThatCannotBeSentIsLogged) {
    auto& app = build_app();
    ASSERT_TRUE(setup_app(app));
    // A failed delivery to the window is logged with its text.
    main_window()->failures().fail("deliver", "window gone");
    LogCapture logs;
    (void)app.events().emit(kNewDeepLinkEvent, core::Json(R"(["velmaris://x"])"));
    EXPECT_TRUE(logs.contains("Failed to emit deep link event: window gone"));
}

TEST(DeepLinksForLog, DropsQueriesAndFragmentsOnly) {
    // Queries and fragments are dropped from each link, whether in a list or a bare link. Other
    // text comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(["velmaris://a/b?c=d"])", R"(["velmaris://a/b"])"},
        {R"(["velmaris://a#x","velmaris://b"])", R"(["velmaris://a","velmaris://b"])"},
        {"velmaris://plain?token=1", "velmaris://plain"},
        {"not a list", "not a list"},
    };
    for (const auto& [text, logged] : cases) EXPECT_EQ(deep_links_for_log(text), logged) << text;
}

TEST_F(SetupTest, SystemAudioEventsReachThePage) {
    auto& app = build_app();
    record_events();
    LogCapture logs;
    // A start with app names sends them as an array, and a stop sends null. The log quotes each
    // name, escaping inner quotes.
    emit_system_audio_event(app, {true, {"Zoom", "Microsoft \"Teams\""}});
    emit_system_audio_event(app, {false, {}});
    ASSERT_EQ(events_named("system-audio-started").size(), 1u);
    EXPECT_EQ(events_named("system-audio-started")[0].payload, core::Json::array({"Zoom", "Microsoft \"Teams\""}));
    ASSERT_EQ(events_named("system-audio-stopped").size(), 1u);
    EXPECT_TRUE(events_named("system-audio-stopped")[0].payload.is_null());
    EXPECT_EQ(logs.messages_of("app_lib::audio::system_audio_commands"),
              (std::vector<std::string>{R"(System audio started by apps: ["Zoom", "Microsoft \"Teams\""])",
                                        "System audio stopped"}));
}

}  // namespace
}  // namespace velmaris::shell

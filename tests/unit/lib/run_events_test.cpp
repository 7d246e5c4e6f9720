/*
 * Drives the shell's run-event and second-instance handlers on a headless application. ReadyTest
 * swaps the briefing, detection and extraction seams for recorders that note into a mutex-guarded
 * list, and it can place AppState over a migrated database so that Ready's database tasks have
 * something to work on. The tests check what Ready starts with and without that state and which
 * extraction payloads start jobs. They also check that an exit request without a code is refused
 * while one with a code goes ahead, and which window calls a second start makes for each window
 * state.
 */
#include <gtest/gtest.h>

#include <thread>

#include "lib/run_events.hpp"
#include "support/log_capture.hpp"
#include "tray/tray.hpp"
#include "lib/language.hpp"
#include "state.hpp"
#include "support/migrated_database.hpp"
#include "unit/lib/shell_fixture.hpp"

namespace velmaris::shell {
namespace {

// A window configuration with only its label (and title) set.
framework::WindowConfig labelled(std::string label, std::string title = {}) {
    // Every other field keeps its default, so the label decides which window this is.
    framework::WindowConfig config;
    config.label = std::move(label);
    config.title = std::move(title);
    return config;
}

using testing::LogCapture;

class RunEventsTest : public testing::ShellTest {};

// Ready with AppState in place: a real database behind its pool.
class ReadyTest : public testing::ShellTest {
protected:
    ReadyTest() {
        // The briefing notes whether it received a pool on the fixture's own database file,
        // telling the AppState pool apart from any other.
        seams.run_startup_daily_briefing = [this](framework::App&, DatabasePool given) {
            note(given.path() == pool.path() ? "briefing with the pool" : "briefing with another pool");
        };
        seams.start_detection_on_launch = [this](framework::App&) { note("detection"); };
        seams.run_extraction_job = [this](DatabasePool, framework::App&, std::string meeting) { note("extract " + meeting); };
    }
    void note(std::string what) {
        std::lock_guard lock(mutex_);
        notes_.push_back(std::move(what));
    }
    std::vector<std::string> notes() {
        // Settling first lets background tasks finish noting before the list is read.
        settle();
        std::lock_guard lock(mutex_);
        auto sorted = notes_;
        std::sort(sorted.begin(), sorted.end());  // the tasks run concurrently
        return sorted;
    }
    void ready(framework::App& app) {
        // Hands a Ready event straight to the handler, with no run loop, so tests can call it on
        // an application that is not running.
        framework::RunEvent event(framework::RunEventKind::Ready);
        on_run_event(app, event);
    }

    // The application with AppState placed, as the database set-up leaves it.
    framework::App& build_app_with_state() {
        auto& app = build_app();
        // AppState wraps the migrated database's manager and must be in place before Ready, which
        // looks it up for its database tasks.
        app.state().manage(std::make_shared<AppState>(AppState{db.manager()}));
        return app;
    }

    // Declared before pool, because pool is initialised from db and members are built in
    // declaration order.
    testing::MigratedDatabase db;
    DatabasePool pool = db.pool();

private:
    std::mutex mutex_;
    std::vector<std::string> notes_;
};

TEST_F(ReadyTest, StartsTheLanguageLoadBriefingDetectionAndRetention) {
    // The stored 'ja' row and a notification dated 2000 give Ready a language to load and exactly
    // one old row for retention to delete.
    ASSERT_TRUE(pool.execute_batch(R"(
        INSERT INTO user_preferences (key, value) VALUES ('language_preference', 'ja');
        INSERT INTO notifications (id, title, body, created_at) VALUES ('old', 't', 'b', '2000-01-01 00:00:00');
    )"));
    auto& app = build_app_with_state();
    LogCapture logs;
    ready(app);
    // Without any extraction event, Ready starts only the briefing and detection.
    EXPECT_EQ(notes(), (std::vector<std::string>{"briefing with the pool", "detection"}));
    EXPECT_EQ(current_language(), "ja");
    // The language gate opens once the stored language is applied.
    EXPECT_TRUE(LANGUAGE_READY.is_open());
    EXPECT_TRUE(logs.contains("Cleaned up 1 old notifications"));
    EXPECT_TRUE(logs.contains("Local engines not preloaded at launch (frontend preloads only for local-route users; "
                              "others load lazily on first use)"));
    // Restored by hand, since this fixture does not reset the process-wide language.
    set_current_language("en");
}

TEST_F(ReadyTest, ExtractionEventsStartOneJobEachAndOddPayloadsNothing) {
    auto& app = build_app_with_state();
    ready(app);
    // Ready's own tasks finish before the capture starts, so any log line must come from the
    // extraction events.
    settle();
    LogCapture logs;
    // Only object payloads with a string meeting_id start a job, and extra keys are allowed. The
    // repeated m1 starts a second job. A numeric id, a missing key, a bare string and null start
    // nothing and log nothing.
    for (const auto& payload : {core::Json{{"meeting_id", "m1"}, {"extra", 1}}, core::Json{{"meeting_id", "m1"}},
                                core::Json{{"meeting_id", 42}}, core::Json{{"other", "x"}}, core::Json("m2"),
                                core::Json(nullptr)})
        ASSERT_TRUE(app.events().emit(kExtractionReadyEvent, payload));
    auto jobs = notes();
    std::erase_if(jobs, [](const auto& n) { return !n.starts_with("extract"); });
    EXPECT_EQ(jobs, (std::vector<std::string>{"extract m1", "extract m1"}));
    EXPECT_TRUE(logs.records().empty());
}

TEST_F(ReadyTest, WithoutAppStateTheDatabaseTasksAreSkippedWithOneError) {
    // Without AppState the briefing and retention pass are skipped under one error line. Detection
    // still runs and the language gate still opens.
    auto& app = build_app();
    LogCapture logs;
    ready(app);
    EXPECT_EQ(notes(), (std::vector<std::string>{"detection"}));
    int errors = 0;
    for (const auto& r : logs.records()) errors += r.level == core::log::Level::Error;
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(LANGUAGE_READY.is_open());
}

TEST_F(RunEventsTest, ExitWithoutCodeIsRefusedAndExitWithCodeGoesAhead) {
    auto& app = build_app();
    // The overlay window has no close handler: closing it (the last window once
    // `main` went too) raises an exit request without a code.
    auto overlay = app.windows().create(labelled("dictation-pill"));
    ASSERT_TRUE(overlay);
    LogCapture logs;
    int code = -1;
    // The loop runs on its own thread and stores its exit code when it returns.
    std::thread loop([&] {
        code = backend.run_loop->run([&app](framework::RunEvent& event) { on_run_event(app, event); });
    });
    while (!backend.run_loop->running()) std::this_thread::yield();
    // Closing main and then the overlay on the main thread raises an exit request without a code.
    backend.main_thread->post([this] {
        main_window()->request_close();
        backend.windows->window("dictation-pill")->request_close();
    });
    // Polls up to 500 × 10 ms, five seconds, for the refusal line.
    for (int i = 0; i < 500 && !logs.contains("staying alive in tray"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(backend.run_loop->running());
    // An exit with a code is allowed, so the loop returns 0 and the thread can be joined.
    backend.run_loop->request_exit(0);
    loop.join();
    EXPECT_EQ(code, 0);
    const auto lines = logs.messages_of("app_lib");
    const std::vector<std::string> tail = {"App exit requested by window close — staying alive in tray",
                                           "App exit requested (code=0) — allowing", "App exiting"};
    ASSERT_GE(lines.size(), tail.size());
    // The last three app_lib lines must be the refusal, the allowance and the exit, in that order.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), tail);
}

// One second-start case: the window's state beforehand, whether a tray host shows icons, the
// window calls expected and the visibility afterwards.
struct SecondStartCase {
    const char* name;
    bool minimized;
    bool hidden;
    bool tray_host;
    std::vector<std::string> calls;
    bool visible_after;
};

TEST_F(RunEventsTest, SecondStartBringsTheMainWindowForwardWithoutShowingAHiddenOne) {
    // Unminimize and set_focus happen in every case. Show is called only when the window is hidden
    // and no tray host can bring it back, so a window hidden in a working tray stays hidden.
    const std::vector<SecondStartCase> cases = {
        {"minimized", true, false, true, {"unminimize", "set_focus"}, true},
        {"hidden in the tray", false, true, true, {"unminimize", "set_focus"}, false},
        {"hidden without a tray host", false, true, false, {"unminimize", "show", "set_focus"}, true},
    };
    auto& app = build_app();
    ASSERT_TRUE(tray::create_tray(app));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first brings the window to shown and unminimized before applying its own
        // state.
        backend.tray->set_icons_visible(c.tray_host);
        auto window = main_window();
        ASSERT_TRUE(window->show());
        ASSERT_TRUE(window->unminimize());
        if (c.minimized) {
            ASSERT_TRUE(window->minimize());
        }
        if (c.hidden) {
            ASSERT_TRUE(window->hide());
        }
        // Only calls made after this count are compared, leaving out the set-up calls above.
        const auto before = window->calls().size();
        LogCapture logs;
        on_second_instance(app, {"velmaris"}, "/tmp");
        const auto calls = window->calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), c.calls);
        EXPECT_EQ(window->is_visible(), c.visible_after);
        EXPECT_FALSE(window->is_minimized());
        // The blocking line is logged first, whatever the window does.
        EXPECT_EQ(logs.messages_of("app_lib").front(), "🔒 Second instance blocked - focusing existing window");
    }
}

TEST_F(RunEventsTest, SecondStartWithoutAMainWindowOnlyLogs) {
    // Without a main window nothing is focused, and the log holds only the blocking line.
    auto& app = build_app(/*with_main_window=*/false);
    LogCapture logs;
    on_second_instance(app, {}, "");
    EXPECT_EQ(logs.messages(), (std::vector<std::string>{"🔒 Second instance blocked - focusing existing window"}));
}

TEST_F(RunEventsTest, FailedWindowRequestsAtASecondStartAreIgnored) {
    auto& app = build_app();
    ASSERT_TRUE(main_window()->minimize());
    // Failing unminimize does not stop the handler; set_focus is still tried after it and is the
    // last call.
    main_window()->failures().fail("unminimize", "refused");
    main_window()->failures().fail("set_focus", "refused");
    on_second_instance(app, {}, "");
    EXPECT_EQ(main_window()->calls().back(), "set_focus");
}

}  // namespace
}  // namespace velmaris::shell

/*
 * Tests drive the tray through the headless shell backend: build_app makes the app, create_tray
 * puts up the tray, and settle runs the tasks that were posted. The headless tray's menu is read
 * back to see which recording state it shows. The fakes set the recording and dictation state that
 * refreshes read. LogCapture collects log lines, and record_events with events_named collects
 * emitted events. Several tests depend on timing: a choice puts up its intermediate menu at once,
 * and settle later runs the recording work and the refresh that follows it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.hpp"
#include "tray/tray.hpp"
#include "unit/lib/shell_fixture.hpp"

namespace velmaris::tray {
namespace {

using testing::LogCapture;

class TrayTest : public testing::ShellTest {
protected:
    // Builds a fresh app, creates the tray and settles so its first refresh has run, then returns
    // the headless tray registered under kTrayId. EXPECT_TRUE is used here because gtest's ASSERT
    // macros only work in functions that return void.
    std::shared_ptr<framework::headless::HeadlessTray> created_tray() {
        EXPECT_TRUE(create_tray(build_app()).has_value());
        settle();
        return backend.tray->tray(kTrayId);
    }
    // The first menu entry is the recording item, so its label names the state the tray shows, for
    // example "Start Recording" or "⏸ Pause Recording".
    std::string first_label(const std::shared_ptr<framework::headless::HeadlessTray>& tray) {
        return tray->menu().front().label;
    }
    // Chooses an item on the main thread (the test's thread), then lets the tasks run.
    void choose(const std::shared_ptr<framework::headless::HeadlessTray>& tray, const std::string& id) {
        tray->choose(id);
        settle();
    }
};

// Before settle the tray still shows the default "Start Recording" menu, even though a recording
// is running. Only the first refresh, which settle runs, reads the fakes and switches the label to
// Pause.
TEST_F(TrayTest, CreatedTrayShowsTheRealStateAfterItsFirstRefresh) {
    fakes.set_recording(true);  // a recording already runs when the tray appears
    auto& app = build_app();
    ASSERT_TRUE(create_tray(app));
    auto tray = backend.tray->tray(kTrayId);
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->tooltip(), "Velmaris");
    EXPECT_EQ(first_label(tray), "Start Recording");
    settle();
    EXPECT_EQ(first_label(tray), "⏸ Pause Recording");
}

// Both the log lines and the new label are checked straight after the call with no settle, so this
// refresh finishes within update_tray_menu_async.
TEST_F(TrayTest, RefreshLogsTheStateAndTheOutcome) {
    auto tray = created_tray();
    // The two flags mean recording and paused, as the logged "is_recording: true, is_paused: true"
    // shows.
    fakes.set_recording(true, true);
    LogCapture logs;
    update_tray_menu_async(app());
    EXPECT_EQ(logs.messages_of("app_lib::tray"),
              (std::vector<std::string>{"Tray: update_tray_menu_async called",
                                        "Tray: get_current_recording_state - is_recording: true, is_paused: true",
                                        "Tray: Recording state is Paused", "Tray: Current recording state: Paused",
                                        "Tray: Menu update result: Ok(())"}));
    EXPECT_EQ(first_label(tray), "▶ Resume Recording");
}

TEST_F(TrayTest, FailedMenuUpdateKeepsTheOldMenuAndLogsTheError) {
    auto tray = created_tray();
    // The failure is armed for a single set_menu call. The refresh logs the error in its Err(...)
    // form and the label stays "Start Recording" even though the fakes now report a recording.
    backend.tray->failures().fail("set_menu", "menu refused", 1);
    fakes.set_recording(true);
    LogCapture logs;
    update_tray_menu_async(app());
    EXPECT_TRUE(logs.contains("Tray: Menu update result: Err(menu refused)"));
    EXPECT_EQ(first_label(tray), "Start Recording");
}

// No tray is created, so both the refresh and set_intermediate_state fail to look up 'main-tray'.
// Each logs that warning once at Warn level, which gives exactly two matches.
TEST_F(TrayTest, WithoutATrayEveryRefreshOnlyWarns) {
    auto& app = build_app();
    LogCapture logs;
    update_tray_menu_async(app);
    set_intermediate_state(app, TrayRecordingState::Pausing);
    const auto records = logs.records();
    int warnings = 0;
    for (const auto& r : records)
        if (r.message == "Tray: Could not find tray with id 'main-tray'") {
            EXPECT_EQ(r.level, core::log::Level::Warn);
            ++warnings;
        }
    EXPECT_EQ(warnings, 2);
}

// The backend's create error reaches the caller with its message unchanged.
TEST_F(TrayTest, CreationFailureIsReturnedUnchanged) {
    backend.tray->failures().fail("create", "no tray here");
    auto created = create_tray(build_app());
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().message, "no tray here");
}

TEST_F(TrayTest, OpenWindowUnminimisesShowsFocusesThenFocusesThePage) {
    auto tray = created_tray();
    auto window = main_window();
    // The window is hidden first so that opening it has real work to do.
    ASSERT_TRUE(window->hide());
    window->failures().fail("show", "show refused", 1);  // later steps still run
    choose(tray, item::kOpenWindow);
    const auto calls = window->calls();
    // Only the last four calls are compared, because earlier calls come from setup. show still
    // appears, followed by set_focus and eval, so its injected failure does not stop the later
    // steps.
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"unminimize", "show", "set_focus", "eval"}));
    EXPECT_EQ(window->scripts().back(), "window.focus()");
}

TEST_F(TrayTest, SettingsItemsRunTheirScriptsAfterShowingTheWindow) {
    auto tray = created_tray();
    auto window = main_window();
    choose(tray, item::kSettings);
    choose(tray, item::kDictationSettings);
    // The list holds every script the window ran. Each settings item first runs the open-window
    // step, "window.focus()", and then its own script.
    EXPECT_EQ(window->scripts(), (std::vector<std::string>{"window.focus()", "(window.openSettings && window.openSettings())",
                                                           "window.focus()",
                                                           "window.location.assign('/settings?tab=dictation')"}));
}

TEST_F(TrayTest, DictationItemsSendTheirCommandToThePageAndNativeListeners) {
    auto tray = created_tray();
    record_events();
    choose(tray, item::kDictationToggle);
    choose(tray, item::kDictationPause);
    choose(tray, item::kDictationResume);
    choose(tray, "not_an_item");
    // The unknown id "not_an_item" emits nothing, so the count stays at three, one per dictation
    // item, in the order they were chosen.
    const auto sent = events_named("dictation-tray-command");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].payload, "toggle");
    EXPECT_EQ(sent[1].payload, "pause_1h");
    EXPECT_EQ(sent[2].payload, "resume");
    // The event carries no target, and the main window's received list is not empty, so the page
    // gets the command as well.
    EXPECT_FALSE(sent[0].target.has_value());
    EXPECT_NE(main_window()->received().size(), 0u);
}

TEST_F(TrayTest, StopShowsStoppingAtOnceThenTheStoppedMenu) {
    auto tray = created_tray();
    fakes.set_recording(true);
    // This refresh lets the tray see the recording before Stop is chosen.
    update_tray_menu_async(app());
    LogCapture logs;
    // choose is called directly here, without settle, so the next checks see only what happens
    // synchronously.
    tray->choose(item::kStopRecording);
    // Put up before the task runs.
    EXPECT_EQ(logs.messages_of("app_lib::tray").front(), "Tray: Setting intermediate state: Stopping");
    EXPECT_EQ(main_window()->calls().back(), "eval");  // the window was brought forward
    settle();
    EXPECT_EQ(first_label(tray), "Start Recording");
    // Exactly one stop call reaches the fakes, and only after settle.
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"stop:"}));
    EXPECT_TRUE(logs.contains("Tray: Recording stopped successfully"));
}

// Nothing is recording, yet stopping still logs success and the menu stays at Start.
TEST_F(TrayTest, StopWhenTheRecordingHadEndedSucceedsWithoutEffect) {
    auto tray = created_tray();
    LogCapture logs;
    choose(tray, item::kStopRecording);
    EXPECT_TRUE(logs.contains("Tray: Recording stopped successfully"));
    EXPECT_EQ(first_label(tray), "Start Recording");
}

TEST_F(TrayTest, FailedRecordingWorkIsLoggedAndTheMenuReturnsToTheRealState) {
    auto tray = created_tray();
    LogCapture logs;
    // After the pause fails, its error is logged and the refresh puts the menu back to Start.
    choose(tray, item::kPauseRecording);  // nothing records
    EXPECT_TRUE(logs.contains("Failed to pause recording from tray: No recording is currently active"));
    EXPECT_EQ(first_label(tray), "Start Recording");

    fakes.set_recording(true);
    fakes.fail_stop("disk full");
    choose(tray, item::kStopRecording);
    EXPECT_TRUE(logs.contains("Tray: Failed to stop recording: disk full"));
    // Stopping fails but the fakes still report a recording, so the refresh returns the label to
    // Pause rather than Start.
    EXPECT_EQ(first_label(tray), "⏸ Pause Recording");
}

TEST_F(TrayTest, PauseAndResumeGoThroughTheirIntermediateMenus) {
    auto tray = created_tray();
    fakes.set_recording(true);
    update_tray_menu_async(app());
    LogCapture logs;
    choose(tray, item::kPauseRecording);
    EXPECT_EQ(first_label(tray), "▶ Resume Recording");
    choose(tray, item::kResumeRecording);
    EXPECT_EQ(first_label(tray), "⏸ Pause Recording");
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"pause", "resume"}));
    // Each intermediate menu went up before its task ran, and was put on the tray.
    std::vector<std::string> steps;
    // Only the intermediate-state lines and the outcome lines are kept, so the order check ignores
    // the other refresh logging.
    for (const auto& line : logs.messages_of("app_lib::tray"))
        if (line.starts_with("Tray: Setting intermediate") || line.starts_with("Tray: Intermediate") ||
            line.starts_with("Recording "))
            steps.push_back(line);
    EXPECT_EQ(steps, (std::vector<std::string>{"Tray: Setting intermediate state: Pausing",
                                               "Tray: Intermediate state menu update result: Ok(())",
                                               "Recording paused from tray",
                                               "Tray: Setting intermediate state: Resuming",
                                               "Tray: Intermediate state menu update result: Ok(())",
                                               "Recording resumed from tray"}));
}

// Starting never calls the fakes. It sets the sessionStorage flag and navigates the page to '/',
// and the menu stays at Starting after settle because no refresh follows.
TEST_F(TrayTest, StartAsksThePageToStartAndStaysStartingUntilTheRecordingControlRefreshes) {
    auto tray = created_tray();
    LogCapture logs;
    choose(tray, item::kToggleRecording);
    EXPECT_EQ(first_label(tray), "🔄 Starting Recording...");
    const auto scripts = main_window()->scripts();
    EXPECT_EQ(std::vector<std::string>(scripts.end() - 2, scripts.end()),
              (std::vector<std::string>{"sessionStorage.setItem('autoStartRecording', 'true')",
                                        "window.location.assign('/')"}));
    EXPECT_TRUE(logs.contains("Emitting start recording event from tray"));
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(TrayTest, StartWithoutTheMainWindowRecordsNothingAndStaysStarting) {
    // The app is built without a main window, so the start request can't reach a page.
    ASSERT_TRUE(create_tray(build_app(/*with_main_window=*/false)));
    settle();
    auto tray = backend.tray->tray(kTrayId);
    LogCapture logs;
    choose(tray, item::kToggleRecording);
    EXPECT_EQ(first_label(tray), "🔄 Starting Recording...");
    EXPECT_TRUE(logs.contains("Could not find main window"));
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(TrayTest, ToggleWhileRecordingStops) {
    auto tray = created_tray();
    // Even a paused recording counts as recording, so toggling stops it.
    fakes.set_recording(true, true);
    choose(tray, item::kToggleRecording);
    EXPECT_EQ(fakes.calls(), (std::vector<std::string>{"stop:"}));
    EXPECT_EQ(first_label(tray), "Start Recording");
}

TEST_F(TrayTest, DictationStateIsPublishedAndTheMenuFollowsTheRuntime) {
    auto tray = created_tray();
    record_events();
    // The payload below shows this as state error, error_kind offline, enabled true. The
    // std::nullopt field does not appear in the payload.
    fakes.set_dictation(true, {shell::DictationPhase::Error, shell::DictationErrorKind::Offline, std::nullopt, true});
    sync_dictation_state(app());
    settle();
    const auto sent = events_named("dictation-state");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(core::to_compact_text(sent[0].payload), R"({"state":"error","error_kind":"offline","enabled":true})");
    // While dictation is enabled, index 2 holds its status line.
    EXPECT_EQ(tray->menu()[2].label, "🟡 Velm Dictation — Offline");

    fakes.set_dictation(false);
    sync_dictation_state(app());
    settle();
    // Once dictation is disabled, index 2 holds "Open Main Window" instead.
    EXPECT_EQ(tray->menu()[2].label, "Open Main Window");
}

TEST_F(TrayTest, QuitWithNothingRecordingAsksTheLoopToExit) {
    auto tray = created_tray();
    // Starting at -1 means a loop that never returns fails the comparison with 0.
    int exit_code = -1;
    std::thread loop([&] { exit_code = backend.run_loop->run(nullptr); });
    while (!backend.run_loop->running()) std::this_thread::yield();
    backend.main_thread->post([&] { tray->choose(item::kQuit); });
    // join returns only after Quit has made run() return.
    loop.join();
    EXPECT_EQ(exit_code, 0);
}

}  // namespace
}  // namespace velmaris::tray

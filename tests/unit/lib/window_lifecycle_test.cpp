/*
 * Tests the main window's close-to-tray and quit handling. Closing the main window normally hides
 * it after an event tells the page. Without a tray host or tray icon, closing minimises the window
 * instead. Quit requests exit at once when nothing is recording. While recording, a quit shows a
 * warning dialog whose answer either keeps the recording or stops it and exits. Tests that need
 * the answer run the headless loop on its own thread and post request_quit to the main thread,
 * because answers come back through that thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/log_capture.hpp"
#include "tray/tray.hpp"
#include "unit/lib/shell_fixture.hpp"
#include "window_lifecycle.hpp"

namespace velmaris::window_lifecycle {
namespace {

using testing::LogCapture;

class WindowLifecycleTest : public testing::ShellTest {
protected:
    // The application with close-to-tray installed and a tray icon.
    void start(bool tray_host = true) {
        backend.tray->set_icons_visible(tray_host);
        auto& a = build_app();
        install_close_to_tray(a);
        // Tray creation has to succeed here for the hide path to be chosen.
        ASSERT_TRUE(tray::create_tray(a));
        settle();
    }

    // Runs the event loop on its own thread (it becomes the main thread) and
    // answers the exit code once the loop ended.
    void run_loop() {
        // run(nullptr) blocks until exit is requested; waiting for running() ensures later posts
        // reach a live loop.
        loop_ = std::thread([this] { exit_code_ = backend.run_loop->run(nullptr); });
        while (!backend.run_loop->running()) std::this_thread::yield();
    }
    int wait_for_exit() {
        loop_.join();
        return exit_code_;
    }
    void on_main(std::function<void()> task) { backend.main_thread->post(std::move(task)); }
    ~WindowLifecycleTest() override {
        // If a test left the loop running, it is asked to exit and joined so the thread is not
        // destroyed while joinable.
        if (loop_.joinable()) {
            backend.run_loop->request_exit(0);
            loop_.join();
        }
    }

    std::thread loop_;
    int exit_code_ = -1;
};

TEST_F(WindowLifecycleTest, CloseHidesTheMainWindowAndTellsThePageFirst) {
    start();
    record_events();
    LogCapture logs;
    auto window = main_window();
    // false means the close was prevented; the window is hidden, not closed, and one will-hide
    // event with a null payload went to the page.
    EXPECT_FALSE(window->request_close());
    EXPECT_FALSE(window->is_visible());
    EXPECT_FALSE(window->is_closed());
    EXPECT_EQ(events_named(kWindowWillHide).size(), 1u);
    EXPECT_TRUE(events_named(kWindowWillHide)[0].payload.is_null());
    EXPECT_EQ(logs.messages_of("app_lib::window_lifecycle"),
              (std::vector<std::string>{"[lifecycle] close requested — hid 'main' to tray"}));
}

TEST_F(WindowLifecycleTest, CloseFailuresAreLoggedAndTheCloseStaysPrevented) {
    start();
    auto window = main_window();
    // Each failure is armed for one call; the emit failure is only a Warn and the hide is still
    // tried.
    window->failures().fail("deliver", "page gone", 1);  // the event cannot reach the window
    window->failures().fail("hide", "hide refused", 1);
    LogCapture logs;
    EXPECT_FALSE(window->request_close());
    EXPECT_TRUE(window->is_visible());
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, core::log::Level::Warn);
    EXPECT_EQ(records[0].message, "[lifecycle] could not emit velmaris://window-will-hide: page gone");
    EXPECT_EQ(records[1].level, core::log::Level::Error);
    EXPECT_EQ(records[1].message, "[lifecycle] hide 'main' failed: hide refused");
}

TEST_F(WindowLifecycleTest, WithoutATrayHostCloseMinimisesInsteadOfHiding) {
    start(/*tray_host=*/false);
    LogCapture logs;
    auto window = main_window();
    EXPECT_FALSE(window->request_close());
    EXPECT_TRUE(window->is_visible());
    // With no tray host there is nothing to restore from, so the window stays visible and is
    // minimised.
    EXPECT_TRUE(window->is_minimized());
    EXPECT_TRUE(logs.contains("no tray icon to restore from, minimised 'main'"));
}

TEST_F(WindowLifecycleTest, WithoutATrayIconCloseMinimisesToo) {
    backend.tray->failures().fail("create", "no icon");
    auto& a = build_app();
    install_close_to_tray(a);
    // A tray whose icon could not be created leads to the same minimise path as a missing tray
    // host.
    EXPECT_FALSE(tray::create_tray(a));
    main_window()->request_close();
    EXPECT_TRUE(main_window()->is_visible());
    EXPECT_TRUE(main_window()->is_minimized());
}

TEST_F(WindowLifecycleTest, InstallingWithoutTheMainWindowLogsAndInstallsNothing) {
    auto& a = build_app(/*with_main_window=*/false);
    LogCapture logs;
    install_close_to_tray(a);
    // A single Error and no handler are the only effects when the main window is missing.
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, core::log::Level::Error);
    EXPECT_EQ(logs.records()[0].message,
              "[lifecycle] no 'main' window at setup — close-to-tray NOT installed; the X button would quit the app "
              "and kill any recording");
}

TEST_F(WindowLifecycleTest, OtherWindowEventsPassUntouched) {
    start();
    main_window()->raise(framework::WindowEventKind::Focused);
    EXPECT_TRUE(main_window()->is_visible());
    // One handler is installed, and a Focused event leaves the window visible.
    EXPECT_EQ(main_window()->handler_count(), 1u);
}

TEST_F(WindowLifecycleTest, QuitWithNothingRecordingExitsAtOnceWithoutADialog) {
    start();
    LogCapture logs;
    run_loop();
    on_main([this] { request_quit(app()); });
    EXPECT_EQ(wait_for_exit(), 0);
    // With nothing recording there is no dialog, and the loop ends with exit code 0.
    EXPECT_TRUE(backend.dialogs->shown().empty());
    EXPECT_TRUE(logs.contains("[lifecycle] quit requested — nothing recording, exiting"));
}

TEST_F(WindowLifecycleTest, QuitWhileRecordingAsksWithTheExactTexts) {
    struct Case {
        bool paused;
        const char* title;
        std::size_t message_bytes;
    };
    auto& a = build_app();
    // No loop runs here, so each dialog stays open; the byte counts include the runs of spaces
    // inside the texts, as the exact comparisons below show.
    for (const auto& c : {Case{false, "Recording in progress", 170}, Case{true, "Paused recording will be lost", 194}}) {
        fakes.set_recording(true, c.paused);
        request_quit(a);
        const auto shown = backend.dialogs->shown().back();
        EXPECT_EQ(shown.kind, framework::MessageKind::Warning);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.message.size(), c.message_bytes);
        EXPECT_EQ(shown.ok_label, "Stop & Quit");
        EXPECT_EQ(shown.cancel_label, "Keep Recording");
    }
    EXPECT_EQ(backend.dialogs->shown()[0].message,
              "Velmaris is still recording.\n\n             Quitting will stop the recording and save what has been "
              "captured              so far. Anything not yet transcribed may be lost.");
    EXPECT_EQ(backend.dialogs->shown()[1].message,
              "Velmaris has a paused recording that has not been finished yet.\n\n             Quitting will stop it and "
              "save what has been captured so far.              Anything not yet transcribed may be lost.");
    // Nothing remembers an open dialog: each request showed its own.
    EXPECT_EQ(backend.dialogs->open_dialogs(), 2u);
}

TEST_F(WindowLifecycleTest, KeepRecordingChangesNothing) {
    start();
    fakes.set_recording(true);
    // The queued false answer stands for "Keep Recording".
    backend.dialogs->queue_answer(false);
    LogCapture logs;
    run_loop();
    on_main([this] { request_quit(app()); });
    // The answer arrives through the main thread, which the loop's thread runs.
    for (int i = 0; i < 500 && !logs.contains("[lifecycle] quit cancelled — recording continues"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(logs.contains("[lifecycle] quit cancelled — recording continues"));
    // wait_idle gives any work started after the answer time to finish before the test checks that
    // the loop still runs and nothing was stopped.
    core::runtime().wait_idle(std::chrono::milliseconds(200));
    EXPECT_TRUE(backend.run_loop->running());
    EXPECT_EQ(fakes.stops(), 0);
}

TEST_F(WindowLifecycleTest, StopAndQuitStopsThenExitsAlsoWhenTheStopFails) {
    for (const bool stop_fails : {false, true}) {
        SCOPED_TRACE(stop_fails ? "failing stop" : "working stop");
        testing::FakeSubsystems subsystems;
        subsystems.set_recording(true);
        if (stop_fails) subsystems.fail_stop("encoder crashed");
        shell::ScopedSeams installed(subsystems.seams());
        // Each pass builds its own subsystems, facilities and App, so the second pass starts with
        // a fresh loop and a stop count of zero.
        auto f = framework::headless::make_headless_facilities();
        framework::App a(framework::AppOptions{shell::build_app_config(core::DeploymentSettings{}), std::nullopt, {}, nullptr},
                         f.facilities());
        f.dialogs->queue_answer(true);
        LogCapture logs;
        int code = -1;
        std::thread loop([&] { code = f.run_loop->run(nullptr); });
        while (!f.run_loop->running()) std::this_thread::yield();
        f.main_thread->post([&a] { request_quit(a); });
        // The loop ends on its own after the confirmed quit; wait_idle then lets the background
        // stop finish before stops() is read.
        loop.join();
        core::runtime().wait_idle(std::chrono::seconds(5));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(subsystems.stops(), 1);
        const auto lines = logs.messages_of("app_lib::window_lifecycle");
        // The first of the three lines is not checked; the third depends on whether the stop
        // failed, and the exit code is 0 either way.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], "[lifecycle] quit confirmed — stopping recording before exit");
        EXPECT_EQ(lines[2], stop_fails ? "[lifecycle] stop_recording failed during quit: encoder crashed"
                                       : "[lifecycle] recording stopped — exiting");
    }
}

TEST_F(WindowLifecycleTest, StopAndQuitAfterThePageStoppedTheRecordingStillExits) {
    start();
    fakes.set_recording(true);
    LogCapture logs;
    run_loop();
    on_main([this] { request_quit(app()); });
    while (backend.dialogs->open_dialogs() == 0) std::this_thread::yield();
    fakes.set_recording(false);  // stopped from the page while the dialog is open
    backend.dialogs->answer_open(true);
    EXPECT_EQ(wait_for_exit(), 0);
    // Even though the page already stopped the recording, confirming still logs the stopped line
    // and exits with code 0.
    EXPECT_TRUE(logs.contains("[lifecycle] recording stopped — exiting"));
}

}  // namespace
}  // namespace velmaris::window_lifecycle

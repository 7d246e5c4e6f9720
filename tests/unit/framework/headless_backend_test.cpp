/*
 * Tests the headless facilities, which keep a run loop with its main-thread task queue, windows, a
 * tray, dialogs, clipboard, shortcuts, a notifier, an opener and deep links in memory. Calls are
 * recorded for inspection, and several objects expose failures().fail to make a named call fail
 * with a given message. The run loop reports Ready, then ExitRequested for each exit request until
 * one is not prevented, then Exit. Work posted to the main thread runs on the loop's thread. Waits
 * still pending when the loop ends are released with a cancellation or a default answer.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "framework/event_bus.hpp"
#include "framework/headless/facilities.hpp"

namespace velmaris::framework::headless {
namespace {

// A window configuration with only its label (and title) set.
WindowConfig labelled(std::string label, std::string title = {}) {
    WindowConfig config;
    config.label = std::move(label);
    config.title = std::move(title);
    return config;
}

TEST(HeadlessRunLoop, ReadyFirstThenExitRequestsUntilOneGoesThrough) {
    auto f = make_headless_facilities();
    std::vector<std::string> seen;
    bool main_thread_inside = false;
    // A request made before run() is held and reported only after Ready.
    f.run_loop->request_exit_without_code();  // made before run(): handled after Ready
    int code = -1;
    std::thread loop([&] {
        code = f.run_loop->run([&](RunEvent& event) {
            switch (event.kind()) {
                case RunEventKind::Ready: seen.push_back("ready"); break;
                case RunEventKind::Exit: seen.push_back("exit"); break;
                case RunEventKind::ExitRequested:
                    seen.push_back(event.exit_code() ? "requested " + std::to_string(*event.exit_code()) : "requested");
                    // Only the codeless request is prevented, so the loop continues until
                    // request_exit(3) goes through and run returns 3.
                    if (!event.exit_code()) event.prevent_exit();
                    break;
            }
        });
    });
    while (!f.run_loop->running()) std::this_thread::yield();
    // Posted work runs on the loop thread, where is_current is true; the test thread itself never
    // is.
    f.main_thread->post([&] { main_thread_inside = f.main_thread->is_current(); });
    f.run_loop->request_exit(3);
    loop.join();
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(main_thread_inside);
    EXPECT_FALSE(f.main_thread->is_current());
    // The order is Ready, the early codeless request (prevented), the coded request, and then
    // Exit.
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "requested", "requested 3", "exit"}));
}

TEST(HeadlessRunLoop, ThreadsWaitingForTheMainThreadAreReleasedWhenTheLoopEnds) {
    auto f = make_headless_facilities();
    MainThread& main = *f.main_thread;
    // A window call queued behind the exit, and a chooser-like wait whose
    // answer would come later: neither is ever answered by the main thread.
    std::future<core::Status> queued;
    std::future<std::optional<std::string>> chooser;
    // The exit is requested before run, so the loop ends right after the Ready handler returns and
    // leaves both waits unanswered.
    f.run_loop->request_exit(0);
    const int code = f.run_loop->run([&](RunEvent& event) {
        if (event.kind() != RunEventKind::Ready) return;
        // Records the queue length so the handler can return only after both async callers have
        // queued. Returning earlier could end the loop before they do.
        const auto before = f.main_thread->pending();
        queued = std::async(std::launch::async, [&main] {
            // run_on_main blocks its caller until the main thread runs the task. Here the loop
            // ends first, so the caller gets a Cancelled error.
            return run_on_main(main, []() -> core::Status { return core::ok(); });
        });
        chooser = std::async(std::launch::async, [&main] {
            // Blocks until the PendingAnswer is answered. The handler never answers it, so the
            // loop's end releases it with the default given, nullopt.
            return wait_on_main<std::optional<std::string>>(
                main, std::nullopt, [](std::shared_ptr<PendingAnswer<std::optional<std::string>>>) {});
        });
        while (f.main_thread->pending() < before + 2) std::this_thread::yield();
    });
    EXPECT_EQ(code, 0);
    ASSERT_EQ(queued.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a window call kept waiting";
    ASSERT_EQ(chooser.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "a chooser kept waiting";
    const auto status = queued.get();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, core::ErrorKind::Cancelled);
    EXPECT_EQ(chooser.get(), std::nullopt);
    // A wait begun after the end is answered at once, and a queued task that
    // still runs later does nothing.
    auto late = std::async(std::launch::async, [&main] {
        return run_on_main(main, []() -> core::Status { return core::ok(); });
    });
    ASSERT_EQ(late.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // After the loop has ended, run_on_main fails at once instead of blocking.
    EXPECT_FALSE(late.get());
    EXPECT_EQ(f.main_thread->pump(), 2u);
}

TEST(HeadlessWindows, RecordCallsKeepFlagsAndNeverShowOnFocus) {
    auto f = make_headless_facilities();
    auto created = f.windows->create(labelled("main", "Velmaris"));
    ASSERT_TRUE(created);
    auto window = f.windows->window("main");
    EXPECT_TRUE(window->is_visible());
    ASSERT_TRUE(window->hide());
    // set_focus is recorded but does not show a hidden window, so the window stays invisible and
    // unfocused.
    ASSERT_TRUE(window->set_focus());
    EXPECT_FALSE(window->is_visible());
    EXPECT_FALSE(window->is_focused());
    ASSERT_TRUE(window->minimize());
    EXPECT_TRUE(window->is_minimized());
    // Armed for one call: the next unminimize fails without changing state, and the one after
    // succeeds.
    window->failures().fail("unminimize", "refused", 1);
    auto failed = window->unminimize();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "refused");
    EXPECT_TRUE(window->is_minimized());
    ASSERT_TRUE(window->unminimize());  // only the next call failed
    ASSERT_TRUE(window->eval("window.focus()"));
    // Every call is logged in order, the failed one included.
    EXPECT_EQ(window->calls(), (std::vector<std::string>{"hide", "set_focus", "minimize", "unminimize", "unminimize", "eval"}));
    EXPECT_EQ(window->scripts(), (std::vector<std::string>{"window.focus()"}));
    // create refuses a label that already has a window.
    EXPECT_FALSE(f.windows->create(labelled("main")));
}

TEST(HeadlessWindows, ClosingTheLastWindowAsksToExitWithoutACode) {
    auto f = make_headless_facilities();
    ASSERT_TRUE(f.windows->create(labelled("main")));
    ASSERT_TRUE(f.windows->create(labelled("dictation-pill")));
    auto main = f.windows->window("main");
    // Preventing close on CloseRequested makes request_close return false and keeps the window.
    main->on_event([](WindowEvent& event) {
        if (event.kind() == WindowEventKind::CloseRequested) event.prevent_close();
    });
    EXPECT_FALSE(main->request_close());
    EXPECT_TRUE(f.windows->get("main"));
    // dictation-pill has no handler, so request_close succeeds. main is still open, so no exit is
    // queued yet.
    EXPECT_TRUE(f.windows->window("dictation-pill")->request_close());
    EXPECT_EQ(f.windows->labels(), (std::vector<std::string>{"main"}));
    EXPECT_EQ(f.main_thread->pending(), 0u);
    // close is not subject to the CloseRequested veto. With no windows left, a codeless exit
    // request is posted to the main thread.
    ASSERT_TRUE(main->close());
    EXPECT_TRUE(f.windows->labels().empty());
    EXPECT_EQ(f.main_thread->pending(), 1u);  // the exit request travels on the main thread

    std::vector<std::optional<int>> requests;
    // Only one ExitRequested reaches the handler, and it has no code: it is the request posted
    // when the last window closed.
    f.run_loop->request_exit(0);
    f.run_loop->run([&](RunEvent& event) {
        if (event.kind() == RunEventKind::ExitRequested) requests.push_back(event.exit_code());
    });
    EXPECT_EQ(requests, (std::vector<std::optional<int>>{std::nullopt}));
}

TEST(HeadlessWindows, ConnectedWindowsReceiveEventsAndMayRefuseThem) {
    auto f = make_headless_facilities();
    EventBus bus;
    ASSERT_TRUE(f.windows->create(labelled("main")));
    // Attaches the windows that already exist and, as dictation-widget shows, windows created
    // afterwards.
    f.windows->connect_events(bus);
    ASSERT_TRUE(f.windows->create(labelled("dictation-widget")));
    ASSERT_TRUE(bus.emit("tick", core::Json(1)));
    EXPECT_EQ(f.windows->window("main")->received().size(), 1u);
    EXPECT_EQ(f.windows->window("dictation-widget")->received().size(), 1u);
    // With main's delivery failing, emit returns that error, yet the other window still receives
    // the event.
    f.windows->window("main")->failures().fail("deliver", "page gone");
    auto sent = bus.emit("tick", core::Json(2));
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, "page gone");
    EXPECT_EQ(f.windows->window("dictation-widget")->received().size(), 2u);
    // Closing a window detaches its label from the bus.
    ASSERT_TRUE(f.windows->window("dictation-widget")->close());
    EXPECT_EQ(bus.window_labels(), (std::vector<std::string>{"main"}));
}

TEST(HeadlessTray, KeepsTheMenuAsDataAndDeliversChoices) {
    HeadlessTrayHost host;
    std::vector<std::string> chosen;
    // A tray takes an id, a title text, a menu and a handler for chosen ids. A second tray with
    // the same id is refused.
    auto tray = host.create({"main-tray", "Velmaris", {MenuEntry::item("quit", "Quit")},
                             [&](const std::string& id) { chosen.push_back(id); }});
    ASSERT_TRUE(tray);
    EXPECT_FALSE(host.create({"main-tray", "", {}, nullptr}));
    host.failures().fail("set_menu", "busy", 1);
    // The armed failure makes this one set_menu fail and not count, so menu_updates is 1 after the
    // next call succeeds.
    EXPECT_FALSE((*tray)->set_menu({}));
    ASSERT_TRUE((*tray)->set_menu({MenuEntry::text("label"), MenuEntry::divider()}));
    EXPECT_EQ(host.tray("main-tray")->menu(), (Menu{MenuEntry::text("label"), MenuEntry::divider()}));
    EXPECT_EQ(host.tray("main-tray")->menu_updates(), 1u);
    // choose forwards a menu id to the tray's handler as if it had been picked.
    host.tray("main-tray")->choose("quit");
    EXPECT_EQ(chosen, (std::vector<std::string>{"quit"}));
    EXPECT_TRUE(host.icons_visible());
    host.set_icons_visible(false);
    EXPECT_FALSE(host.icons_visible());
}

TEST(ScriptedDialogs, AnswersReachTheHandlerThroughTheMainThread) {
    auto f = make_headless_facilities();
    std::vector<bool> answers;
    // A queued answer goes to the next dialog. The second dialog finds none and stays open until
    // answer_open.
    f.dialogs->queue_answer(true);
    f.dialogs->show_message({MessageKind::Warning, "T", "M", "OK", "Cancel"}, [&](bool ok) { answers.push_back(ok); });
    f.dialogs->show_message({}, [&](bool ok) { answers.push_back(ok); });
    // Answers are posted to the main thread, so nothing arrives until pump runs.
    EXPECT_TRUE(answers.empty());  // later, never inside show_message
    f.main_thread->pump();
    EXPECT_EQ(answers, (std::vector<bool>{true}));
    EXPECT_EQ(f.dialogs->open_dialogs(), 1u);
    EXPECT_TRUE(f.dialogs->answer_open(false));
    f.main_thread->pump();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(f.dialogs->shown().front().title, "T");

    f.dialogs->queue_pick(std::filesystem::path("/tmp/a.db"));
    // pick_file returns the queued pick. pick_folder has no pick queued and returns nullopt.
    EXPECT_EQ(f.dialogs->pick_file({"Pick", {{"Database Files", {"db"}}}}), std::filesystem::path("/tmp/a.db"));
    EXPECT_EQ(f.dialogs->pick_folder("Folder"), std::nullopt);
}

TEST(HeadlessDesktop, StandInsRecordAndFailOnRequest) {
    auto f = make_headless_facilities();
    ASSERT_TRUE(f.clipboard->write_text("copied"));
    EXPECT_EQ(f.clipboard->read_text().value(), "copied");

    std::vector<ShortcutState> presses;
    // Registering the same accelerator twice is refused, and trigger fails for one that was never
    // registered.
    ASSERT_TRUE(f.shortcuts->register_shortcut("F9", [&](ShortcutState s) { presses.push_back(s); }));
    EXPECT_FALSE(f.shortcuts->register_shortcut("F9", nullptr));
    EXPECT_TRUE(f.shortcuts->trigger("F9", ShortcutState::Pressed));
    EXPECT_TRUE(f.shortcuts->trigger("F9", ShortcutState::Released));
    EXPECT_FALSE(f.shortcuts->trigger("F10", ShortcutState::Pressed));
    EXPECT_EQ(presses, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));
    f.shortcuts->unregister_all();
    EXPECT_FALSE(f.shortcuts->is_registered("F9"));

    // Armed for one call: the first show fails and is not recorded, and the second is.
    f.notifier->failures().fail("show", "no daemon", 1);
    EXPECT_FALSE(f.notifier->show("a", "b"));
    ASSERT_TRUE(f.notifier->show("Recording saved", "body"));
    EXPECT_EQ(f.notifier->shown().size(), 1u);

    ASSERT_TRUE(f.opener->open_url("https://example.org"));
    EXPECT_EQ(f.opener->opened_urls(), (std::vector<std::string>{"https://example.org"}));

    f.deep_links->failures().fail("register", "read-only home", 1);
    EXPECT_FALSE(f.deep_links->register_schemes({"velmaris"}));
    ASSERT_TRUE(f.deep_links->register_schemes({"velmaris"}));
    // attempts counts both the failed and the successful registration, while registered lists only
    // the scheme that took.
    EXPECT_EQ(f.deep_links->attempts(), 2u);
    EXPECT_EQ(f.deep_links->registered(), (std::vector<std::string>{"velmaris"}));
}

}  // namespace
}  // namespace velmaris::framework::headless

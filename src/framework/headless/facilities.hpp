// The whole headless backend in one value: every stand-in with its own type,
// for tests to drive and inspect, and the framework's Facilities view of
// the same objects for the application.
#pragma once

#include <memory>

#include "framework/facilities.hpp"
#include "framework/headless/desktop.hpp"
#include "framework/headless/dialogs.hpp"
#include "framework/headless/main_thread.hpp"
#include "framework/headless/run_loop.hpp"
#include "framework/headless/tray.hpp"
#include "framework/headless/windows.hpp"

namespace velmaris::framework::headless {

struct HeadlessFacilities {
    std::shared_ptr<HeadlessMainThread> main_thread;
    std::shared_ptr<HeadlessRunLoop> run_loop;
    std::shared_ptr<HeadlessWindowManager> windows;
    std::shared_ptr<HeadlessTrayHost> tray;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<MemoryClipboard> clipboard;
    std::shared_ptr<FakeShortcuts> shortcuts;
    std::shared_ptr<RecordingNotifier> notifier;
    std::shared_ptr<RecordingOpener> opener;
    std::shared_ptr<RecordingDeepLinks> deep_links;
    std::shared_ptr<RecordingKeyboard> keyboard;

    Facilities facilities() const;
};

// The calling thread counts as the main thread until the run loop runs.
HeadlessFacilities make_headless_facilities();

}  // namespace velmaris::framework::headless

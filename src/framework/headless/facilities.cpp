/*
 * Builds the headless backend and exposes it as the framework's Facilities.
 */
#include "framework/headless/facilities.hpp"

namespace velmaris::framework::headless {

// The view holds copies of the same shared pointers, so the application and a test act on the same
// objects.
Facilities HeadlessFacilities::facilities() const {
    return Facilities{main_thread, run_loop, windows, tray, dialogs, clipboard, shortcuts, notifier, opener, deep_links, keyboard};
}

HeadlessFacilities make_headless_facilities() {
    // The main thread is made first because the run loop and dialogs are given it, and the run
    // loop before the window manager that is given it.
    HeadlessFacilities f;
    f.main_thread = std::make_shared<HeadlessMainThread>();
    f.run_loop = std::make_shared<HeadlessRunLoop>(f.main_thread);
    f.windows = std::make_shared<HeadlessWindowManager>(f.run_loop);
    f.tray = std::make_shared<HeadlessTrayHost>();
    f.dialogs = std::make_shared<ScriptedDialogs>(f.main_thread);
    f.clipboard = std::make_shared<MemoryClipboard>();
    f.shortcuts = std::make_shared<FakeShortcuts>();
    f.notifier = std::make_shared<RecordingNotifier>();
    f.opener = std::make_shared<RecordingOpener>();
    f.deep_links = std::make_shared<RecordingDeepLinks>();
    f.keyboard = std::make_shared<RecordingKeyboard>();
    return f;
}

}  // namespace velmaris::framework::headless

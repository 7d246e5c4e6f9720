// The desktop facilities an application runs with. The GTK backend fills
// them with real windows, tray and dialogs; the headless backend
// (framework/headless/) with stand-ins that tests can drive and inspect.
// Every member is set: a backend without a facility gives a stand-in that
// answers "not available here".
#pragma once

#include <memory>

#include "framework/desktop.hpp"
#include "framework/dialogs.hpp"
#include "framework/main_thread.hpp"
#include "framework/run_loop.hpp"
#include "framework/tray.hpp"
#include "framework/window.hpp"

namespace velmaris::framework {

struct Facilities {
    std::shared_ptr<MainThread> main_thread;
    std::shared_ptr<RunLoop> run_loop;
    std::shared_ptr<WindowManager> windows;
    std::shared_ptr<TrayHost> tray;
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<GlobalShortcuts> shortcuts;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<Opener> opener;
    std::shared_ptr<DeepLinks> deep_links;
    std::shared_ptr<KeyboardInput> keyboard;  // may be empty: no synthetic input here
};

}  // namespace velmaris::framework

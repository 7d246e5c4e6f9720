/*
 * Keeps a close request on the main window from ending the app, and turns the tray's quit into an
 * exit that first settles any running recording. install_close_to_tray hooks on_close_requested
 * into the main window. That handler always vetoes the close, announces the hide, then hides or
 * minimises depending on tray_can_restore. request_quit reads the recording state through the
 * seams and either exits or shows a dialog whose answer reaches on_quit_confirmed. On
 * confirmation, stop_recording_and_exit runs as a runtime task. Every callback captures the App by
 * reference, so the App must outlive the window, the dialog and the task.
 */
#include "window_lifecycle.hpp"

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "lib/app_config.hpp"
#include "lib/seams.hpp"
#include "tray/tray.hpp"

namespace velmaris::window_lifecycle {
namespace {
constexpr const char* kTarget = "app_lib::window_lifecycle";
}  // namespace

bool tray_can_restore(framework::App& app) {
    return app.tray().icons_visible() && app.tray().find(tray::kTrayId) != nullptr;
}

void install_close_to_tray(framework::App& app) {
    auto window = app.windows().get(shell::kMainWindowLabel);
    if (!window) {
        core::log::error(kTarget,
                         "[lifecycle] no '{}' window at setup — close-to-tray NOT installed; the X button would quit "
                         "the app and kill any recording",
                         shell::kMainWindowLabel);
        return;
    }
    // The handler holds `app` by reference, so the App has to outlive the main window's event
    // handlers.
    window->on_event([&app](framework::WindowEvent& event) { on_close_requested(app, event); });
    core::log::info(kTarget, "[lifecycle] close-to-tray installed on '{}'", shell::kMainWindowLabel);
}

void on_close_requested(framework::App& app, framework::WindowEvent& event) {
    if (event.kind() != framework::WindowEventKind::CloseRequested) return;
    // The close is vetoed first, so every later early return, such as a missing window, still
    // leaves the window open rather than quitting.
    event.prevent_close();
    // Listeners hear of the hide before it happens; a failed emit is only logged and does not stop
    // the hide.
    if (auto sent = app.events().emit(kWindowWillHide, nullptr); !sent)
        core::log::warn(kTarget, "[lifecycle] could not emit {}: {}", kWindowWillHide, sent.error().message);

    auto window = app.windows().get(shell::kMainWindowLabel);
    if (!window) return;
    // Hiding with no way back would strand the window, so minimising is chosen whenever the tray
    // check fails.
    if (!tray_can_restore(app)) {
        // Hidden without a tray icon, the window could not be brought back.
        if (auto minimized = window->minimize(); minimized)
            core::log::info(kTarget, "[lifecycle] close requested — no tray icon to restore from, minimised '{}'",
                            shell::kMainWindowLabel);
        else
            core::log::error(kTarget, "[lifecycle] minimise '{}' failed: {}", shell::kMainWindowLabel,
                             minimized.error().message);
        return;
    }
    if (auto hidden = window->hide(); hidden)
        core::log::info(kTarget, "[lifecycle] close requested — hid '{}' to tray", shell::kMainWindowLabel);
    else
        core::log::error(kTarget, "[lifecycle] hide '{}' failed: {}", shell::kMainWindowLabel, hidden.error().message);
}

void request_quit(framework::App& app) {
    // A snapshot of the state: when no recording runs, whether paused or not, the app exits at
    // once with code 0.
    const auto status = shell::seams()->get_recording_state();
    if (!status.is_recording) {
        core::log::info(kTarget, "[lifecycle] quit requested — nothing recording, exiting");
        app.run_loop().request_exit(0);
        return;
    }
    core::log::info(kTarget, "[lifecycle] quit requested while recording — asking for confirmation");
    framework::MessageDialogSpec dialog;
    dialog.kind = framework::MessageKind::Warning;
    // A paused recording gets its own title and text, so the user sees that the unfinished, paused
    // take will be stopped too.
    dialog.title = status.is_paused ? kPausedTitle : kRecordingTitle;
    dialog.message = status.is_paused ? kPausedMessage : kRecordingMessage;
    dialog.ok_label = kStopAndQuit;
    dialog.cancel_label = kKeepRecording;
    // show_message returns before the user answers; the answer arrives later in the callback,
    // which is why request_quit itself returns at once.
    app.dialogs().show_message(std::move(dialog), [&app](bool confirmed) { on_quit_confirmed(app, confirmed); });
}

void on_quit_confirmed(framework::App& app, bool confirmed) {
    if (!confirmed) {
        core::log::info(kTarget, "[lifecycle] quit cancelled — recording continues");
        return;
    }
    core::log::info(kTarget, "[lifecycle] quit confirmed — stopping recording before exit");
    // The stop runs as a runtime task rather than inside the dialog callback; exit is requested
    // only after the stop returns.
    core::runtime().spawn([&app] { stop_recording_and_exit(app); });
}

void stop_recording_and_exit(framework::App& app) {
    // An empty save path is passed on to stop_recording as given.
    if (auto stopped = shell::seams()->stop_recording(app, ""); stopped)
        core::log::info(kTarget, "[lifecycle] recording stopped — exiting");
    else
        core::log::error(kTarget, "[lifecycle] stop_recording failed during quit: {}", stopped.error().message);
    // Exit is requested on both branches, so a failed stop is logged but never keeps the process
    // alive.
    app.run_loop().request_exit(0);
}

}  // namespace velmaris::window_lifecycle

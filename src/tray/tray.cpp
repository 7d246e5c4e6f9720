/*
 * Drives the tray icon: creates it with a Stopped menu, routes menu clicks to handlers, and keeps
 * the menu in step with the recording state read through shell::seams(). Each rebuild takes a
 * snapshot of recording and dictation values, builds a plain-data menu with build_menu_from, and
 * replaces the menu on the tray found by kTrayId. A recording command first puts up an
 * intermediate menu on the calling thread, then runs its work as a runtime task that ends by
 * rebuilding from the real state. Dictation commands are only forwarded to the page as events.
 */
#include "tray/tray.hpp"

#include <chrono>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "lib/app_config.hpp"
#include "lib/seams.hpp"
#include "window_lifecycle.hpp"

namespace velmaris::tray {
namespace {

constexpr const char* kTarget = "app_lib::tray";
constexpr auto kRefreshDelay = std::chrono::milliseconds(100);

// Clamps a clock set before the epoch to 0, which is the value MenuSnapshot::now documents for
// that case, so dictation_paused never compares against a negative time.
std::int64_t now_seconds() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : seconds;
}

// The outcome of putting a menu up, as its log line shows it.
std::string outcome(const core::Status& status) {
    // On success the menu-update line reads, for example, "Tray: Menu update result: Ok(())".
    return status ? std::string("Ok(())") : fmt::format("Err({})", status.error().message);
}

// Null when no window carries the main label; every caller checks before using it.
std::shared_ptr<framework::Window> main_window(framework::App& app) {
    return app.windows().get(shell::kMainWindowLabel);
}

// Runs a script in the page of the window `main`, when it exists; failures are ignored.
void run_in_main_page(framework::App& app, const std::string& script) {
    if (auto window = main_window(app)) (void)window->eval(script);
}

// The lambda holds `app` by reference, so the App must outlive every spawned task.
void spawn(framework::App& app, void (*task)(framework::App&)) {
    core::runtime().spawn([&app, task] { task(app); });
}

// "<success>" at info, or "<failure>: <error>" at error level.
void log_outcome(const core::Status& outcome, std::string_view success, std::string_view failure) {
    if (outcome)
        core::log::info(kTarget, "{}", success);
    else
        core::log::error(kTarget, "{}: {}", failure, outcome.error().message);
}

// Runs the stop body and logs its outcome with the tray's lines.
void stop_and_log(framework::App& app) {
    core::log::info(kTarget, "Tray: Calling stop_recording directly");
    log_outcome(shell::seams()->stop_recording(app, ""), "Tray: Recording stopped successfully",
                "Tray: Failed to stop recording");
}

// Builds and puts up the menu of `state`; `result_line` names the outcome line.
void put_menu(framework::App& app, TrayRecordingState state, const char* build_failure, const char* result_line) {
    // A failed build or a missing tray is only logged and the menu already on the tray stays up.
    auto menu = build_menu(app, state);
    if (!menu) {
        core::log::error(kTarget, "{}", build_failure);
        return;
    }
    // The tray is looked up on each call, so a call before create_tray has registered it only logs
    // a warning.
    auto tray = app.tray().find(kTrayId);
    if (!tray) {
        core::log::warn(kTarget, "Tray: Could not find tray with id '{}'", kTrayId);
        return;
    }
    const auto result = tray->set_menu(std::move(*menu));
    core::log::info(kTarget, "{}: {}", result_line, outcome(result));
}

}  // namespace

// Reads each dictation value through its own seam call at the moment of the call, together with
// the given recording state and the clamped clock.
MenuSnapshot current_snapshot(TrayRecordingState state) {
    const auto s = shell::seams();
    MenuSnapshot snapshot;
    snapshot.recording = state;
    snapshot.now = now_seconds();
    snapshot.dictation.enabled = s->dictation_enabled();
    snapshot.dictation.paused_until = s->dictation_paused_until();
    snapshot.dictation.state = s->dictation_state();
    snapshot.dictation.hotkey = s->dictation_hotkey();
    snapshot.dictation.recent = s->recent_dictations();
    return snapshot;
}

// The App argument is not used: the menu depends only on the snapshot.
core::Result<framework::Menu> build_menu(framework::App&, TrayRecordingState state) {
    return build_menu_from(current_snapshot(state));
}

core::Status create_tray(framework::App& app) {
    // The first menu is always Stopped whatever the real state is; the refresh scheduled at the
    // end corrects it.
    auto menu = VEL_TRY(build_menu(app, TrayRecordingState::Stopped));
    framework::TraySpec spec;
    spec.id = kTrayId;
    spec.tooltip = kTooltip;
    spec.menu = std::move(menu);
    spec.on_menu = [&app](const std::string& item_id) { on_menu_event(app, item_id); };
    // When creation fails its error is returned and no refresh is scheduled.
    VEL_TRY(app.tray().create(std::move(spec)));
    schedule_tray_refresh(app);
    return core::ok();
}

void update_tray_menu_async(framework::App& app) {
    core::log::info(kTarget, "Tray: update_tray_menu_async called");
    const auto status = shell::seams()->get_recording_state();
    core::log::info(kTarget, "Tray: get_current_recording_state - is_recording: {}, is_paused: {}",
                    status.is_recording, status.is_paused);
    TrayRecordingState state;
    // Not recording gives Stopped even if is_paused is set; recording and paused gives Paused;
    // otherwise Recording. These are the only states this function puts up.
    if (!status.is_recording) {
        state = TrayRecordingState::Stopped;
        core::log::info(kTarget, "Tray: Recording state is Stopped");
    } else if (status.is_paused) {
        state = TrayRecordingState::Paused;
        core::log::info(kTarget, "Tray: Recording state is Paused");
    } else {
        state = TrayRecordingState::Recording;
        core::log::info(kTarget, "Tray: Recording state is Recording");
    }
    core::log::info(kTarget, "Tray: Current recording state: {}", state_name(state));
    put_menu(app, state, "Tray: Failed to build menu", "Tray: Menu update result");
}

void schedule_tray_refresh(framework::App& app) {
    // Returns at once; the rebuild runs 100 ms later on the runtime, and the App held by reference
    // must still exist then.
    core::runtime().spawn_after(kRefreshDelay, [&app] { update_tray_menu_async(app); });
}

void set_intermediate_state(framework::App& app, TrayRecordingState state) {
    core::log::info(kTarget, "Tray: Setting intermediate state: {}", state_name(state));
    // Runs on the calling thread, so the intermediate menu is up before the caller spawns the task
    // that will replace it.
    put_menu(app, state, "Tray: Failed to build menu for intermediate state",
             "Tray: Intermediate state menu update result");
}

void sync_dictation_state(framework::App& app) {
    (void)app.events().emit("dictation-state", shell::seams()->dictation_state());
    schedule_tray_refresh(app);
}

void show_main_window(framework::App& app) {
    auto window = main_window(app);
    if (!window) {
        core::log::warn(kTarget, "Could not find main window");
        return;
    }
    // Each step is tried even when the one before failed.
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
    (void)window->eval("window.focus()");
}

void emit_dictation_tray_command(framework::App& app, const std::string& command) {
    (void)app.events().emit("dictation-tray-command", core::Json(command));
}

// Unknown ids fall through every branch and are ignored. Toggle sets no intermediate state here
// because the task decides between Starting and Stopping.
void on_menu_event(framework::App& app, const std::string& item_id) {
    if (item_id == item::kToggleRecording) {
        show_main_window(app);
        spawn(app, toggle_recording_from_tray);
    } else if (item_id == item::kPauseRecording) {
        set_intermediate_state(app, TrayRecordingState::Pausing);
        spawn(app, pause_recording_from_tray);
    } else if (item_id == item::kResumeRecording) {
        set_intermediate_state(app, TrayRecordingState::Resuming);
        spawn(app, resume_recording_from_tray);
    } else if (item_id == item::kStopRecording) {
        set_intermediate_state(app, TrayRecordingState::Stopping);
        show_main_window(app);
        spawn(app, stop_recording_from_tray);
    } else if (item_id == item::kOpenWindow) {
        show_main_window(app);
    } else if (item_id == item::kSettings) {
        show_main_window(app);
        // The script checks that window.openSettings exists before calling it, so a page without
        // it does nothing.
        run_in_main_page(app, "(window.openSettings && window.openSettings())");
    } else if (item_id == item::kDictationToggle) {
        emit_dictation_tray_command(app, "toggle");
    } else if (item_id == item::kDictationSettings) {
        show_main_window(app);
        run_in_main_page(app, "window.location.assign('/settings?tab=dictation')");
    } else if (item_id == item::kDictationPause) {
        emit_dictation_tray_command(app, "pause_1h");
    } else if (item_id == item::kDictationResume) {
        emit_dictation_tray_command(app, "resume");
    } else if (item_id == item::kQuit) {
        window_lifecycle::request_quit(app);
    }
}

// When not recording, nothing is started here: the page is told to start through a sessionStorage
// flag set before navigating to '/', so the loaded page can read it. Otherwise, paused or not, the
// recording is stopped directly.
void toggle_recording_from_tray(framework::App& app) {
    if (!shell::seams()->get_recording_state().is_recording) {
        set_intermediate_state(app, TrayRecordingState::Starting);
        core::log::info(kTarget, "Emitting start recording event from tray");
        // The page's start route starts the recording; the recording control's
        // refresh then takes the menu out of Starting.
        run_in_main_page(app, "sessionStorage.setItem('autoStartRecording', 'true')");
        run_in_main_page(app, "window.location.assign('/')");
        return;
    }
    set_intermediate_state(app, TrayRecordingState::Stopping);
    stop_and_log(app);
    // Rebuilds at once so the Stopping menu is replaced by the real state whether the stop worked
    // or failed.
    update_tray_menu_async(app);
}

void pause_recording_from_tray(framework::App& app) {
    // The menu is rebuilt even after a failure, so the Pausing text does not stay on the tray.
    log_outcome(shell::seams()->pause_recording(app), "Recording paused from tray", "Failed to pause recording from tray");
    update_tray_menu_async(app);
}

void resume_recording_from_tray(framework::App& app) {
    log_outcome(shell::seams()->resume_recording(app), "Recording resumed from tray",
                "Failed to resume recording from tray");
    update_tray_menu_async(app);
}

void stop_recording_from_tray(framework::App& app) {
    stop_and_log(app);
    update_tray_menu_async(app);
}

}  // namespace velmaris::tray

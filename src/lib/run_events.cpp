/*
 * Handles the run events of the event loop, a second launch of the program and the
 * extraction-ready event. On Ready it spawns the start-up tasks on the runtime, subscribes the
 * extraction handler and schedules removal of the previous install folder. Tasks that need the
 * database run only when app_pool finds a pool. Calls into subsystems go through the seams in
 * force when the handler runs.
 */
#include "lib/run_events.hpp"

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "lib/app_config.hpp"
#include "lib/seams.hpp"
#include "lib/startup_tasks.hpp"
#include "updater/updater.hpp"
#include "window_lifecycle.hpp"

namespace velmaris::shell {
namespace {

constexpr const char* kTarget = "app_lib";

void on_ready(framework::App& app) {
    // app is captured by reference here and in the tasks below, so the App must outlive them.
    core::runtime().spawn([&app] { load_language_preference_task(app); });
    core::log::info(kTarget,
                    "Local engines not preloaded at launch (frontend preloads only for local-route users; others load "
                    "lazily on first use)");
    app.events().listen(kExtractionReadyEvent,
                        [&app](const framework::Event& event) { on_action_items_extraction_ready(app, event); });
    // The shared pointer keeps this set of seams alive for the spawned tasks, even if another set
    // is installed later.
    const auto s = seams();
    // The setup hook placed AppState before Ready; its absence would be a
    // fault of the start, reported once, not a reason to stop.
    const auto pool = app_pool(app);
    if (!pool) core::log::error(kTarget, "AppState is not managed at Ready; its start-up tasks do not run");
    // Each task that needs the pool gets its own copy of it.
    if (pool) core::runtime().spawn([&app, s, pool = *pool] { s->run_startup_daily_briefing(app, pool); });
    core::runtime().spawn([&app, s] { s->start_detection_on_launch(app); });
    if (pool) core::runtime().spawn([pool = *pool] { notification_retention_cleanup_task(pool); });
    // This version runs: the one an update replaced is no longer needed.
    core::runtime().spawn_blocking([] { updater::remove_previous_version(updater::running_install_dir()); });
}

}  // namespace

void on_run_event(framework::App& app, framework::RunEvent& event) {
    switch (event.kind()) {
        case framework::RunEventKind::Exit: core::log::info(kTarget, "App exiting"); break;
        case framework::RunEventKind::ExitRequested:
            if (const auto code = event.exit_code()) {
                core::log::info(kTarget, "App exit requested (code={}) — allowing", *code);
            } else {
                core::log::info(kTarget, "App exit requested by window close — staying alive in tray");
                event.prevent_exit();
            }
            break;
        case framework::RunEventKind::Ready: on_ready(app); break;
    }
}

void on_second_instance(framework::App& app, const std::vector<std::string>&, const std::string&) {
    core::log::info(kTarget, "🔒 Second instance blocked - focusing existing window");
    auto window = app.windows().get(kMainWindowLabel);
    // Without a main window there is nothing to focus, and the second launch is only logged.
    if (!window) return;
    (void)window->unminimize();
    // Focus never shows a hidden window; without a tray icon nothing else
    // could bring it back, so then the second start shows it.
    if (!window->is_visible() && !window_lifecycle::tray_can_restore(app)) {
        core::log::info(kTarget, "No tray icon to restore the hidden main window from — showing it");
        (void)window->show();
    }
    (void)window->set_focus();
}

// Payloads that are not objects or lack a string meeting_id are ignored without a log line, and so
// is a missing pool. The meeting id is copied into the task, so the event may go away once this
// returns.
void on_action_items_extraction_ready(framework::App& app, const framework::Event& event) {
    const auto& payload = event.payload;
    if (!payload.is_object()) return;
    const auto member = payload.find("meeting_id");
    if (member == payload.end() || !member->is_string()) return;
    auto pool = app_pool(app);
    if (!pool) return;
    const auto s = seams();
    core::runtime().spawn([&app, s, pool = *pool, meeting_id = member->get<std::string>()] {
        s->run_extraction_job(pool, app, meeting_id);
    });
}

}  // namespace velmaris::shell

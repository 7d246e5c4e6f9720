/*
 * Wires the running application together in a fixed order in setup_app: close-to-tray, optional
 * devtools, deep-link schemes and their listener, the tray, the notification task, the
 * action-items scheduler, a blocking database set-up, dictation, the template and prompt-cache
 * paths, and telemetry. Background work goes to core::runtime().spawn, and only the database step
 * holds the main thread. Only a failed scheme registration or a failed database set-up makes
 * setup_app return an error; the tray, path and telemetry steps only log. Deep-link and
 * system-audio changes are re-emitted to the page, and deep-link payloads are logged only after
 * deep_links_for_log strips queries and fragments.
 */
#include "lib/setup.hpp"

#include <cstdlib>

#include "core/debug_list.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "lib/app_config.hpp"
#include "lib/seams.hpp"
#include "lib/startup_tasks.hpp"
#include "tray/tray.hpp"
#include "window_lifecycle.hpp"

namespace velmaris::shell {
namespace {

constexpr const char* kTarget = "app_lib";
// System-audio lines use their own log target so they can be filtered apart from "app_lib".
constexpr const char* kSystemAudioTarget = "app_lib::audio::system_audio_commands";

// Devtools open only when the variable is exactly "1": unset, "true" or "10" leave them closed. A
// missing main window is skipped, and the result of opening is ignored.
void open_devtools_on_request(framework::App& app) {
    const char* value = std::getenv(kDevtoolsVariable);
    if (!value || std::string_view(value) != "1") return;
    if (auto window = app.windows().get(kMainWindowLabel)) (void)window->open_devtools();
}

// Logs `intro`, then hands `<folder>/<child>` to `apply` with the line
// "<setting> <path>", or warns with `warning` when the folder is unknown.
void set_path_below(const char* intro, const core::Result<std::filesystem::path>& folder, const char* child,
                    const char* setting, const char* warning,
                    const std::function<void(const std::filesystem::path&)>& apply) {
    core::log::info(kTarget, "{}", intro);
    if (!folder) {
        core::log::warn(kTarget, "{}", warning);
        return;
    }
    // The child is joined below the resolved folder, so a folder "/r" and child "templates" give
    // "/r/templates".
    const auto path = *folder / child;
    core::log::info(kTarget, "{} {}", setting, core::debug_quoted(path.string()));
    apply(path);
}

// Both path setters get the app-data folder before the task is spawned, so the telemetry task
// starts with its paths already set. The task captures app by reference, so app must outlive it.
void start_telemetry(framework::App& app, const Seams& s) {
    core::log::info(kTarget, "Initializing telemetry system...");
    auto app_data = app.paths().app_data_dir();
    if (!app_data) {
        core::log::warn(kTarget, "Failed to resolve app data directory for telemetry");
        return;
    }
    s.telemetry_settings_path(*app_data);
    s.telemetry_queue_path(*app_data);
    core::log::info(kTarget, "Telemetry paths initialized");
    core::runtime().spawn([&app] { init_telemetry_task(app); });
}

// "velmaris://auth/done?token=x#y" -> "velmaris://auth/done"
std::string without_query(std::string_view link) { return std::string(link.substr(0, link.find_first_of("?#"))); }

// `["a", "b"]`, the list's debug form.
}  // namespace

core::Status setup_app(framework::App& app) {
    core::log::info(kTarget, "Application setup complete");
    window_lifecycle::install_close_to_tray(app);
    open_devtools_on_request(app);

    // A failed registration ends start-up here, before the tray and the database.
    if (const auto& schemes = app.config().deep_link_schemes; !schemes.empty())
        VEL_TRY_STATUS(app.deep_links().register_schemes(schemes));
    // The lambda holds app by reference; each event is passed to emit_deep_link on whatever thread
    // the event bus calls it.
    app.events().listen(kNewDeepLinkEvent, [&app](const framework::Event& event) { emit_deep_link(app, event); });

    // A tray failure is only logged, and start-up goes on without a tray.
    if (auto tray = tray::create_tray(app); !tray)
        core::log::error(kTarget, "Failed to create system tray: {}", tray.error().message);

    // The seams are fetched once; the copy is captured by value into the blocking database lambda.
    const auto s = seams();
    core::log::info(kTarget, "Initializing notification system...");
    core::runtime().spawn([&app] { init_notifications_task(app); });
    // The reconcile of meetings left behind runs inside the database set-up,
    // before AppState exists, so no recording of this run can be touched.
    s->start_action_items_scheduler(app);

    // The main thread waits here: nothing else may run before AppState is placed.
    auto database = core::runtime().block_on([&app, s] { return s->initialize_database(app); });
    // Returning here skips dictation, the path settings and telemetry.
    if (!database) return core::fail(database.error().prefixed("Failed to initialize database: "));

    s->dictation_init(app);
    set_path_below("Initializing bundled templates directory...", app.paths().resource_dir(), "templates",
                   "Setting bundled templates directory to:", "Failed to resolve resource directory for templates",
                   s->set_bundled_templates_dir);
    set_path_below("Initializing prompt cache path...", app.paths().app_data_dir(), "prompts-cache.json",
                   "Setting prompt cache path to:", "Failed to resolve app data directory for prompts cache",
                   s->set_prompt_cache_path);
    start_telemetry(app, *s);
    return core::ok();
}

// A string payload is forwarded as it is, and any other JSON is turned into its compact text
// first. Either way the page gets that text as one JSON string.
void emit_deep_link(framework::App& app, const framework::Event& event) {
    const std::string text =
        event.payload.is_string() ? event.payload.get<std::string>() : core::to_compact_text(event.payload);
    core::log::info(kTarget, "Deep link received: {}", core::debug_quoted(deep_links_for_log(text)));
    if (auto sent = app.events().emit("deep-link", core::Json(text)); !sent)
        core::log::error(kTarget, "Failed to emit deep link event: {}", sent.error().message);
}

// "Started" sends the list of application names, and "stopped" sends a null payload. A failed emit
// is ignored in both cases.
void emit_system_audio_event(framework::App& app, const SystemAudioEvent& event) {
    if (event.started) {
        core::log::info(kSystemAudioTarget, "System audio started by apps: {}", core::debug_list(event.apps));
        (void)app.events().emit("system-audio-started", core::Json(event.apps));
    } else {
        (void)app.events().emit("system-audio-stopped", nullptr);
        core::log::info(kSystemAudioTarget, "System audio stopped");
    }
}

std::string deep_links_for_log(std::string_view payload_text) {
    const auto tree = core::Json::parse(payload_text, nullptr, false);
    if (tree.is_discarded() || !tree.is_array()) return without_query(payload_text);
    core::Json links = core::Json::array();
    for (const auto& link : tree)
        links.push_back(link.is_string() ? core::Json(without_query(link.get_ref<const std::string&>())) : link);
    return core::to_compact_text(links);
}

}  // namespace velmaris::shell

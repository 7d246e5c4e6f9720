#include "lib/start.hpp"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "api/generative_language.hpp"
#include "audio/checkpoint_recovery.hpp"
#include "audio/file_meeting_saver.hpp"
#include "audio/recording_folders.hpp"
#include "audio/recording_preferences.hpp"
#include "core/deployment.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/log_file_sink.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"
#include "framework/asset_scope.hpp"
#include "framework/bridge.hpp"
#include "framework/single_instance.hpp"
#include "lib/app_config.hpp"
#include "lib/command_table.hpp"
#include "lib/commands.hpp"
#include "lib/database_access.hpp"
#include "lib/managed_slots.hpp"
#include "lib/run.hpp"
#include "lib/run_events.hpp"
#include "lib/seams.hpp"
#include "lib/setup.hpp"
#include "llm/gguf_spec.hpp"
#include "summary/llm_client.hpp"
#include "system/checkpoint_join.hpp"
#include "translation/translation.hpp"

namespace velmaris::shell {
namespace {

namespace fs = std::filesystem;
constexpr const char* kTarget = "app_lib";
constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

void report_start_failure(const std::string& text) {
    core::log::error(kTarget, "{}", text);
    std::fprintf(stderr, "%s\n", text.c_str());
}

// Runs `work` on a thread with an 8 MiB stack and waits for it.
core::Status run_on_context_thread(std::function<void()> work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, kContextStackSize);
    pthread_t thread{};
    if (error == 0)
        error = pthread_create(
            &thread, &attributes,
            [](void* argument) -> void* {
                (*static_cast<std::function<void()>*>(argument))();
                return nullptr;
            },
            &work);
    pthread_attr_destroy(&attributes);
    if (error != 0) return core::fail(fmt::format("unable to create thread with 8MiB stack: {}", std::strerror(error)));
    pthread_join(thread, nullptr);
    return core::ok();
}

std::string current_folder() {
    std::error_code ec;
    const auto cwd = fs::current_path(ec);
    return ec ? std::string() : cwd.string();
}

fs::path own_executable() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

// Where deployment.json may be, nearest first.
std::vector<fs::path> deployment_folders() {
    const auto exe = own_executable();
    if (exe.empty()) return {};
    const auto dir = exe.parent_path();
    return {dir / "config", dir, dir.parent_path() / "share" / "velmaris" / "config"};
}

// The log folder, created (with the application-data folder closed to
// others, since it holds tokens and keys).
core::Result<fs::path> prepare_log_folder(const core::Paths& paths) {
    const auto app_data = VEL_TRY(paths.app_data_dir());
    const auto logs = VEL_TRY(paths.app_log_dir());
    std::error_code ec;
    fs::create_directories(app_data.parent_path(), ec);
    VEL_TRY_STATUS(core::create_private_folders(app_data));
    fs::create_directories(logs, ec);
    if (ec) return core::fail(fmt::format("{}: {}", logs.string(), ec.message()));
    return logs;
}

// The log sinks that run() adds, taken away again when it ends.
class LogSinks {
public:
    core::Status open(const core::Paths& paths) {
        add(std::make_shared<core::log::StdoutSink>());
        const auto folder = VEL_TRY(prepare_log_folder(paths));
        auto file = VEL_TRY(core::log::RotatingFileSink::open(folder, "velmaris"));
        add(std::move(file));
        return core::ok();
    }
    ~LogSinks() {
        for (const auto& sink : sinks_) core::log::remove_sink(sink);
    }

private:
    void add(std::shared_ptr<core::log::Sink> sink) {
        core::log::add_sink(sink);
        sinks_.push_back(std::move(sink));
    }
    std::vector<std::shared_ptr<core::log::Sink>> sinks_;
};

void place_managed_state(framework::App& app, const core::DeploymentSettings& deployment) {
    app.state().manage(std::make_shared<NotificationManagerSlot>());
    app.state().manage(api::schedule_import::setup_from(deployment));
    app.state().manage(std::make_shared<SystemAudioDetectorSlot>());
    seams()->place_meeting_detection_state(app.state());
    // Recordings are written to their meeting folders, and an interrupted
    // meeting's checkpoints are joined by the same code.
    audio::install_file_meeting_saver(app.paths());
    system::install_checkpoint_join(audio::recover_checkpoints_if_any);
    // Action items and briefings are translated through the translation layer.
    translation::install_action_items_translator();
}

// A later start's links go to the page (only links of our own schemes), then
// the main window comes forward; both on the main thread.
void on_forwarded_start(framework::App& app, framework::ForwardedStart start) {
    app.main_thread().post([&app, start = std::move(start)] {
        const auto links = framework::scheme_links(start.args, app.config().deep_link_schemes);
        if (!links.empty()) (void)app.events().emit(kNewDeepLinkEvent, core::Json(core::to_compact_text(core::Json(links))));
        on_second_instance(app, start.args, start.cwd);
    });
}

core::Status create_windows(framework::App& app) {
    app.windows().connect_events(app.events());
    // The page's messages reach the core from the first page load on.
    (void)framework::connect_bridge(app);
    for (const auto& window : app.config().windows) {
        auto created = app.windows().create(window);
        if (!created) return core::fail(created.error().prefixed(fmt::format("Failed to create window {}: ", window.label)));
    }
    return core::ok();
}

}  // namespace

int run(RunOptions options) {
    core::log::set_max_level(core::log::Level::Info);
    // The page plays recordings from the recordings folders, wherever they
    // are at the time of the request. Named before the backend builds its
    // asset service; the app they are read from comes after.
    auto program = std::make_shared<std::atomic<framework::App*>>(nullptr);
    framework::set_asset_folders([program](const core::Paths& paths) {
        if (auto* app = program->load()) return audio::recordings_folders(*app);
        return std::vector<std::filesystem::path>{audio::get_default_recordings_folder(paths)};
    });
    // Before the log file opens: a second start must not touch the first one's log.
    auto folder = framework::instance_folder(options.paths);
    if (!folder) {
        report_start_failure("Failed to check for a running instance: " + folder.error().message);
        return 1;
    }
    auto claim = framework::SingleInstance::claim(*folder, {options.args, options.cwd});
    if (!claim) {
        report_start_failure("Failed to check for a running instance: " + claim.error().message);
        return 1;
    }
    if (!claim->is_primary()) return 0;

    LogSinks sinks;
    if (auto opened = sinks.open(options.paths); !opened) {
        report_start_failure("Failed to open the log file: " + opened.error().message);
        return 1;
    }

    auto facilities = options.backend ? options.backend(options.config, options.paths)
                                      : core::Result<framework::Facilities>(core::fail("no desktop backend"));
    if (!facilities) {
        report_start_failure("error while building the application: " + facilities.error().message);
        return 1;
    }
    framework::AppOptions app_options{options.config, options.paths, command_table(),
                                      [](std::function<void()> task) { core::runtime().spawn(std::move(task)); }};
    // Kept for the life of the process: background tasks refer to it until
    // the end, so it is never destroyed (the list keeps it reachable).
    static auto* const kept_apps = new std::vector<std::unique_ptr<framework::App>>();
    auto& app = *kept_apps->emplace_back(
        std::make_unique<framework::App>(std::move(app_options), std::move(*facilities)));

    program->store(&app);

    // The claim lives in managed state: a restart gives it up before the new image starts.
    std::shared_ptr<framework::SingleInstance> instance = std::move(claim->primary);
    app.state().manage(instance);
    place_managed_state(app, options.deployment);
    if (auto attached = attach_all_commands(app.commands()); !attached) {
        report_start_failure("error while building the application: " + attached.error().message);
        return 1;
    }
    instance->on_forward([&app](framework::ForwardedStart start) { on_forwarded_start(app, std::move(start)); });

    if (auto windows = create_windows(app); !windows) {
        report_start_failure("error while building the application: " + windows.error().message);
        return 1;
    }
    if (auto set_up = setup_app(app); !set_up) {
        report_start_failure("error while running the setup hook: " + set_up.error().message);
        return 1;
    }
    const int code = app.run_loop().run([&app](framework::RunEvent& event) { on_run_event(app, event); });
    // The last connection to close checkpoints the -wal file into the
    // database; work still running after this fails rather than writes.
    if (auto pool = app_pool(app)) pool->close();
    instance->release();
    return code;
}

int start_application(int argc, char** argv, BackendFactory backend) {
    if (setenv(core::log::kFilterVariable, "info", 1) != 0) {
        std::fprintf(stderr, "Failed to set %s to info\n", core::log::kFilterVariable);
        return 1;
    }
    core::log::set_max_level(core::log::Level::Info);

    // The application context: configuration and folders.
    std::optional<RunOptions> options;
    std::string context_error;
    auto thread = run_on_context_thread([&] {
        auto deployment = core::load_deployment_settings(deployment_folders());
        if (!deployment) {
            context_error = deployment.error().message;
            return;
        }
        core::set_process_deployment_settings(*deployment);
        summary::use_deployment_endpoints(*deployment);
        llm::use_deployment_model_store(*deployment);
        auto config = build_app_config(*deployment);
        auto paths = core::Paths::from_process(config.identifier);
        options = RunOptions{std::vector<std::string>(argv, argv + argc), current_folder(), std::move(config),
                             std::move(paths), std::move(backend), *deployment};
    });
    if (!thread) {
        std::fprintf(stderr, "%s\n", thread.error().message.c_str());
        return 1;
    }
    if (!options) {
        std::fprintf(stderr, "The application context failed during its creation: %s\n", context_error.c_str());
        return 101;
    }
    return run(std::move(*options));
}

}  // namespace velmaris::shell

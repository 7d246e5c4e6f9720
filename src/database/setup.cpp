/*
 * Runs the database start-up: initialize_database asks whether this is a first launch, opens the
 * database through DatabaseManager, and passes it to prepare_and_place, which ensures columns,
 * seeds the built-in templates, reconciles orphaned meetings and places AppState in managed state.
 * Only on a first launch does it then write the default transcription and summary settings and
 * schedule the first-launch-detected event. A failure before the manager is placed ends the call
 * with an error; failures while writing defaults or emitting the event are only logged.
 */
#include "database/setup.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/record.hpp"
#include "core/runtime.hpp"
#include "database/column_checks.hpp"
#include "database/repositories/setting.hpp"
#include "lib/startup_tasks.hpp"
#include "state.hpp"
#include "summary/templates/builtin.hpp"
#include "summary/templates/template.hpp"

namespace velmaris::database::setup {
namespace {

// Log target for every line this file logs; write_first_launch_defaults takes its target from the
// caller instead.
constexpr std::string_view kTarget = "app_lib::database::setup";

// The steps both start paths share after the database is open. The reconcile
// runs before AppState exists, so it can never touch a recording that is
// started afterwards.
void prepare_and_place(framework::App& app, const DatabaseManager& manager) {
    ensure_columns(manager);
    seed_builtin_templates(manager);
    shell::reconcile_orphaned_meetings(manager.pool());
    // AppState is placed last, so code that looks it up in managed state only finds it after the
    // repairs, seeding and reconcile have run.
    app.state().manage(std::make_shared<shell::AppState>(shell::AppState{manager}));
}

}  // namespace

// The JSON is parsed only to read the name and description; the entry keeps the built-in text
// exactly as written, not a re-serialised form.
std::optional<repositories::BuiltinTemplateEntry> parse_builtin_template(std::string_view id, std::string_view json) {
    auto parsed = core::record::from_text<templates::Template>(json);
    // A built-in that does not parse is logged and skipped, so one bad document does not stop the
    // others from being seeded.
    if (!parsed) {
        core::log::error(kTarget, "Built-in template '{}' has invalid JSON: {}", id, parsed.error().message);
        return std::nullopt;
    }
    return repositories::BuiltinTemplateEntry{std::string(id), parsed->name, parsed->description, std::string(json)};
}

std::size_t seed_builtin_templates(const DatabaseManager& manager) {
    core::log::info(kTarget, "Checking if templates need seeding");
    std::vector<repositories::BuiltinTemplateEntry> entries;
    // Invalid built-ins drop out here, so the upsert sees only entries that parsed; with none
    // valid it is called with an empty list.
    for (const auto& builtin : templates::builtin_templates())
        if (auto entry = parse_builtin_template(builtin.id, builtin.json)) entries.push_back(std::move(*entry));
    return repositories::upsert_builtin_templates(manager.pool(), entries);
}

void write_first_launch_defaults(const sql::Pool& pool, std::string_view log_target) {
    using repositories::SettingsRepository;
    core::log::info(log_target, "🔄 Setting up default models on first launch...");
    // Each seed answers true when it wrote the row and false when an existing row was kept; an
    // error is logged and the next seed still runs.
    auto transcript = SettingsRepository::seed_transcript_config(pool, "parakeet", "parakeet-tdt-0.6b-v3-int8");
    if (!transcript)
        core::log::error(log_target, "Failed to save default transcript config: {}", transcript.error().text());
    else if (*transcript)
        core::log::info(log_target, "✅ Default transcription config saved: parakeet + parakeet-tdt-0.6b-v3-int8");
    else
        core::log::info(log_target, "Existing transcription config kept");
    auto model = SettingsRepository::seed_model_config(pool, "stonewisp", "Ministral-3-Instruct-Q4_K_M.gguf",
                                                       "large-v3", std::nullopt);
    if (!model)
        core::log::error(log_target, "Failed to save default model config: {}", model.error().text());
    else if (*model)
        core::log::info(log_target, "✅ Default summary config saved: stonewisp + Ministral-3-Instruct-Q4_K_M.gguf");
    else
        core::log::info(log_target, "Existing summary config kept");
    // These closing lines are logged whatever the two seeds answered, so they name the defaults
    // even when a config was kept or a write failed.
    core::log::info(log_target, "✅ First launch setup complete! Default models configured:");
    core::log::info(log_target, "   - Transcription: Parakeet (parakeet-tdt-0.6b-v3-int8)");
    core::log::info(log_target, "   - Summary: StoneWisp LLM (Ministral-3-Instruct-Q4_K_M.gguf)");
}

void emit_first_launch_detected(framework::App& app) {
    // The lambda holds the App by reference, so the App must outlive the 500 ms delay; the emit
    // runs on the runtime, not the caller's thread.
    core::runtime().spawn_after(std::chrono::milliseconds(500), [&app] {
        if (auto sent = app.events().emit("first-launch-detected", core::Json(nullptr)); !sent)
            core::log::error(kTarget, "Failed to emit first-launch-detected event: {}", sent.error().message);
        else
            core::log::info(kTarget, "Emitted first-launch-detected event - frontend will handle first-launch flow");
    });
}

core::Status initialize_database(framework::App& app) {
    const auto folder = app.paths().app_data_dir();
    auto first_launch = DatabaseManager::is_first_launch(folder);
    // If the first-launch check itself fails, nothing is opened.
    if (!first_launch) return core::fail(fmt::format("Failed to check first launch status: {}", first_launch.error().text()));

    if (!*first_launch) {
        auto manager = DatabaseManager::open(folder);
        if (!manager) return core::fail(fmt::format("Failed to initialize database manager: {}", manager.error().text()));
        prepare_and_place(app, *manager);
        core::log::info(kTarget, "Database initialized successfully");
        return core::ok();
    }

    core::log::info(kTarget, "🎉 First launch detected - auto-initializing fresh database");
    auto manager = DatabaseManager::open(folder);
    if (!manager) {
        core::log::error(kTarget, "Failed to initialize fresh database: {}", manager.error().text());
        return core::fail(fmt::format("Failed to initialize database: {}", manager.error().text()));
    }
    // The pool is taken before the manager goes to prepare_and_place, and the defaults below are
    // written through it.
    const sql::Pool defaults_pool = manager->pool();
    prepare_and_place(app, *manager);
    core::log::info(kTarget, "Fresh database initialized successfully");
    // Defaults are written after the reconcile and the placing of AppState, and synchronously, so
    // the 500 ms delay of the event starts only once they are stored.
    write_first_launch_defaults(defaults_pool, kTarget);
    emit_first_launch_detected(app);
    return core::ok();
}

}  // namespace velmaris::database::setup

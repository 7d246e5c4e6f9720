/*
 * Implements the page's database commands and registers each one under its name with the command
 * registry. Every handler receives an Invocation and reads from it the arguments, the app's paths,
 * dialogs and opener, the managed state and the event channel. The two initialising commands open
 * or import a DatabaseManager, offer an AppState holding it, then emit database-initialized. The
 * probing commands (Homebrew file, legacy detection, file picker) answer with an empty optional
 * rather than an error when nothing usable is found.
 */
#include "database/commands.hpp"

#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/log.hpp"
#include "database/manager.hpp"
#include "database/setup.hpp"
#include "framework/app.hpp"
#include "records/command_results.hpp"
#include "state.hpp"

namespace velmaris::database::commands {
namespace {
namespace fs = std::filesystem;
using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::database::commands";

// Any existing entry that is not a folder counts as a file, and a status error counts as not a
// file.
bool is_file(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

core::Result<fs::path> app_data_dir(Invocation& inv) {
    auto folder = inv.app().paths().app_data_dir();
    if (!folder) return core::fail(folder.error().prefixed("Failed to get app data dir: "));
    return *folder;
}

// Offers AppState for the new manager; the set-up's one stays when present.
void offer_app_state(Invocation& inv, const DatabaseManager& manager) {
    inv.state().manage(std::make_shared<shell::AppState>(shell::AppState{manager}));
}

core::Status announce_database(Invocation& inv) {
    // The event carries a JSON null payload; a failed emit becomes the command's error.
    if (auto sent = inv.events().emit("database-initialized", core::Json(nullptr)); !sent)
        return core::fail(sent.error().prefixed("Failed to emit database-initialized event: "));
    return core::ok();
}

core::Status open_database_folder(Invocation& inv) {
    const auto folder = VEL_TRY(app_data_dir(inv));
    // The folder is created first so the opener has something to show.
    if (auto created = core::create_private_folders(folder); !created)
        return core::fail(created.error().prefixed("Failed to create directory: "));
    if (auto opened = inv.app().opener().open_path(folder); !opened)
        return core::fail(opened.error().prefixed("Failed to open folder: "));
    core::log::info(kTarget, "Opened database folder: {}", folder.string());
    return core::ok();
}

core::Result<std::string> get_database_directory(Invocation& inv) { return VEL_TRY(app_data_dir(inv)).string(); }

core::Status initialize_fresh_database(Invocation& inv) {
    core::log::info(kTarget, "Initializing fresh database");
    // The folder lookup's result goes to open unchanged rather than through VEL_TRY.
    auto manager = DatabaseManager::open(inv.app().paths().app_data_dir());
    if (!manager) {
        core::log::error(kTarget, "Failed to initialize fresh database: {}", manager.error().text());
        return core::fail(fmt::format("Failed to initialize database: {}", manager.error().text()));
    }
    // The state is offered before the defaults are written, and the event is emitted last, once
    // the manager is in place.
    offer_app_state(inv, *manager);
    core::log::info(kTarget, "Fresh database initialized successfully");
    setup::write_first_launch_defaults(manager->pool(), kTarget);
    core::log::info(kTarget, "   - User will be prompted to download Parakeet model on first recording");
    return announce_database(inv);
}

core::Status import_and_initialize_database(Invocation& inv) {
    // An error reading legacyDbPath is returned before anything is logged.
    const auto legacy = VEL_TRY(inv.arg<std::string>("legacyDbPath"));
    core::log::info(kTarget, "Starting import of legacy database from: {}", legacy);
    auto manager = DatabaseManager::import_legacy_database(inv.app().paths().app_data_dir(), legacy);
    if (!manager) {
        core::log::error(kTarget, "Failed to import legacy database: {}", manager.error().text());
        return core::fail(fmt::format("Failed to import database: {}", manager.error().text()));
    }
    offer_app_state(inv, *manager);
    core::log::info(kTarget, "Legacy database imported and initialized successfully");
    return announce_database(inv);
}

core::Result<std::optional<records::HomebrewDatabaseInfo>> check_homebrew_database(Invocation& inv) {
    const auto path = VEL_TRY(inv.arg<std::string>("path"));
    core::log::info(kTarget, "Checking for Homebrew database at: {}", path);
    // An absent path, an unreadable size and a zero-byte file all give an empty optional, not an
    // error, so the caller only ever sees usable files.
    if (!is_file(path)) {
        core::log::info(kTarget, "No database found at Homebrew location");
        return std::nullopt;
    }
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        core::log::error(kTarget, "Failed to read database metadata: {}", ec.message());
        return std::nullopt;
    }
    core::log::info(kTarget, "Found Homebrew database: {} ({} bytes)", path, size);
    if (size == 0) {
        core::log::info(kTarget, "Database file exists but is empty");
        return std::nullopt;
    }
    // Only a present, non-empty file reaches here.
    return records::HomebrewDatabaseInfo{true, size};
}

core::Result<std::optional<std::string>> detect_legacy_database(Invocation& inv) {
    const auto selected = VEL_TRY(inv.arg<std::string>("selectedPath"));
    core::log::info(kTarget, "Detecting legacy database from path: {}", selected);
    const fs::path path(selected);
    if (is_file(path) && path.extension() == ".db") {
        core::log::info(kTarget, "Direct .db file selected: {}", selected);
        return selected;
    }
    if (is_folder(path)) {
        if (const auto direct = path / kLegacyDatabaseFile; is_file(direct)) {
            core::log::info(kTarget, "Found database in selected directory: {}", direct.string());
            return direct.string();
        }
        if (const auto nested = path / "backend" / kLegacyDatabaseFile; is_file(nested)) {
            core::log::info(kTarget, "Found database in backend subdirectory: {}", nested.string());
            return nested.string();
        }
    }
    core::log::info(kTarget, "No legacy database found at path: {}", selected);
    return std::nullopt;
}

core::Result<std::optional<std::string>> select_legacy_database_path(Invocation& inv) {
    core::log::info(kTarget, "Opening dialog to select legacy database location");
    // Uses one filter named Database Files on the db extension, with an empty first field. An
    // empty result means the dialog was cancelled, which is answered with an empty optional rather
    // than an error.
    auto chosen = inv.app().dialogs().pick_file({"", {{"Database Files", {"db"}}}});
    if (!chosen) {
        core::log::info(kTarget, "User cancelled file selection");
        return std::nullopt;
    }
    core::log::info(kTarget, "User selected path: {}", chosen->string());
    return chosen->string();
}

core::Result<bool> check_first_launch(Invocation& inv) {
    auto first = DatabaseManager::is_first_launch(inv.app().paths().app_data_dir());
    // The manager's error text is wrapped; the boolean itself is passed through unchanged.
    if (!first) return core::fail(fmt::format("Failed to check first launch: {}", first.error().text()));
    return *first;
}

}  // namespace

core::Status attach_database_commands(framework::CommandRegistry& registry) {
    // Each VEL_TRY_STATUS returns on the first failing attach, so the names after it stay
    // unregistered.
    VEL_TRY_STATUS(registry.attach("check_first_launch", check_first_launch));
    VEL_TRY_STATUS(registry.attach("check_homebrew_database", check_homebrew_database));
    VEL_TRY_STATUS(registry.attach("detect_legacy_database", detect_legacy_database));
    VEL_TRY_STATUS(registry.attach("get_database_directory", get_database_directory));
    VEL_TRY_STATUS(registry.attach("import_and_initialize_database", import_and_initialize_database));
    VEL_TRY_STATUS(registry.attach("initialize_fresh_database", initialize_fresh_database));
    VEL_TRY_STATUS(registry.attach("open_database_folder", open_database_folder));
    VEL_TRY_STATUS(registry.attach("select_legacy_database_path", select_legacy_database_path));
    return core::ok();
}

}  // namespace velmaris::database::commands

/*
 * Gives the application its open database: open resolves the application-data folder, creates it,
 * builds the working and legacy file paths and hands them to new_with_paths. new_with_paths
 * settles which file to use, limits access to it, connects the pool and runs the migrations before
 * a DatabaseManager is built. import_legacy_database places a chosen file under the legacy name
 * and then goes through open, so the take-over path of new_with_paths turns it into the working
 * file. is_first_launch only looks at whether the working file is present.
 */
#include "database/manager.hpp"

#include "core/log.hpp"
#include "database/database_files.hpp"
#include "database/migrations.hpp"

namespace velmaris::database {
namespace {

constexpr std::string_view kTarget = "app_lib::database::manager";

// Turns a failed folder lookup into a configuration error whose text carries the cause's message;
// a found folder passes through unchanged.
sql::Result<std::filesystem::path> resolve_folder(const core::Result<std::filesystem::path>& app_data_dir) {
    if (!app_data_dir)
        return sql::fail(sql::Error::configuration("failed to get app data dir: " + app_data_dir.error().message));
    return *app_data_dir;
}

// True only when the file opens and holds no schema at all; a file that
// cannot be read is left for the open to report.
bool is_empty_database(const std::string& path) {
    auto schema = files::has_schema(path);
    return schema && !*schema;
}

// Joins the folder and a file name and returns the path in the text form that the file and pool
// calls take.
std::string file_in(const std::filesystem::path& folder, std::string_view name) {
    return files::path_text(folder / name);
}

}  // namespace

sql::Result<DatabaseManager> DatabaseManager::open(const core::Result<std::filesystem::path>& app_data_dir,
                                                   const sql::PoolOptions& options) {
    auto folder = resolve_folder(app_data_dir);
    if (!folder) return sql::fail(std::move(folder).error());
    if (auto created = files::create_folder(*folder); !created) return sql::fail(std::move(created).error());
    const auto working = file_in(*folder, kWorkingDatabaseFile);
    const auto legacy = file_in(*folder, kLegacyDatabaseFile);
    core::log::info(kTarget, "Database path: {}", working);
    core::log::info(kTarget, "Legacy backend DB path: {}", legacy);
    return new_with_paths(working, legacy, options);
}

sql::Result<DatabaseManager> DatabaseManager::new_with_paths(const std::string& working_path,
                                                             const std::string& legacy_path,
                                                             const sql::PoolOptions& options) {
    const std::filesystem::path working(working_path);
    // Creates the parent folder only when it is missing; a bare file name has no parent path, so
    // nothing is created for it.
    if (working.has_parent_path() && !files::is_present(working.parent_path())) {
        if (auto created = files::create_folder(working.parent_path()); !created)
            return sql::fail(std::move(created).error());
    }
    // The schema check comes last and runs only when both files exist, so an absent working file
    // is never opened just to be inspected.
    if (files::is_present(working) && files::is_present(legacy_path) && is_empty_database(working_path)) {
        // A take-over cut short by an older version left an empty working
        // file: the legacy file is still the user's library.
        core::log::warn(kTarget, "Working database {} holds no schema; taking over {} again", working_path,
                        legacy_path);
        // With the empty file gone, the next step finds no working file and copies the legacy file
        // in again.
        files::remove_database(working_path);
    }
    if (!files::is_present(working)) {
        if (files::is_present(legacy_path)) {
            core::log::info(kTarget, "Copying database from {} to {}", legacy_path, working_path);
            // Copied beside the working name and renamed on success, so a
            // crash mid-copy never leaves a working file behind.
            if (auto copied = files::copy_database_replacing(legacy_path, working_path); !copied)
                return sql::fail(std::move(copied).error());
        } else {
            core::log::info(kTarget, "Creating database at {}", working_path);
            if (auto created = files::create_database(working_path); !created)
                return sql::fail(std::move(created).error());
        }
    }
    // Runs on every open, so a working file that already existed is narrowed too, before the pool
    // connects to it.
    files::restrict_to_owner(working_path);
    auto pool = sql::Pool::connect(working_path, options);
    if (!pool) return sql::fail(std::move(pool).error());
    // Migrations finish before the manager is built, so no caller gets a pool on an older schema.
    if (auto migrated = run_migrations(*pool); !migrated) return sql::fail(std::move(migrated).error());
    return DatabaseManager(std::move(*pool));
}

sql::Result<DatabaseManager> DatabaseManager::import_legacy_database(
    const core::Result<std::filesystem::path>& app_data_dir, const std::string& chosen_path,
    const sql::PoolOptions& options) {
    auto folder = resolve_folder(app_data_dir);
    if (!folder) return sql::fail(std::move(folder).error());
    // An import that could not become the working database is refused
    // instead of being reported as done.
    if (files::is_present(*folder / kWorkingDatabaseFile))
        return sql::fail(sql::Error::refused("a working database already exists"));
    // The folder is created only after the refusal check, so a refused import leaves the disk
    // untouched.
    if (auto created = files::create_folder(*folder); !created) return sql::fail(std::move(created).error());
    const auto target = file_in(*folder, kLegacyDatabaseFile);
    core::log::info(kTarget, "Copying legacy database from {} to {}", chosen_path, target);
    if (auto copied = files::copy_database_replacing(chosen_path, target); !copied)
        return sql::fail(std::move(copied).error());
    // open now finds a legacy file and no working file, so it copies the imported file into the
    // working name.
    return open(app_data_dir, options);
}

sql::Result<bool> DatabaseManager::is_first_launch(const core::Result<std::filesystem::path>& app_data_dir) {
    auto folder = resolve_folder(app_data_dir);
    if (!folder) return sql::fail(std::move(folder).error());
    // Answers from presence alone; the file is not opened, so an empty or damaged working file
    // still means this is not a first launch.
    return !files::is_present(*folder / kWorkingDatabaseFile);
}

}  // namespace velmaris::database

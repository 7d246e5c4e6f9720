// DatabaseManager owns the application's one database file and the pool on
// it. Opening finds (or creates) the file in the application-data folder,
// takes over a database left under the legacy name when there is no working
// file yet, opens the pool and brings the schema to the current version
// before anyone gets the pool.
//
// A DatabaseManager exists only open: the file exists, the pool is open and
// every migration is recorded. Copying it shares the same pool.
//
// The operations block (file steps, migrations); run them on a worker, never
// on the main thread. They log with the target app_lib::database::manager and
// leave errors to the caller to log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/private_files.hpp"
#include "core/result.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database {

inline constexpr std::string_view kWorkingDatabaseFile = core::kDatabaseFileName;
inline constexpr std::string_view kLegacyDatabaseFile = core::kLegacyDatabaseFileName;

class DatabaseManager {
public:
    // `app_data_dir` is the path facility's answer for the application-data
    // folder; its failure becomes "error with configuration: failed to get
    // app data dir: <cause>". `options` keep the program's pool settings by
    // default; tests shorten the time-outs.
    static sql::Result<DatabaseManager> open(const core::Result<std::filesystem::path>& app_data_dir,
                                             const sql::PoolOptions& options = {});

    // Opens the working file, first copying the legacy file into place or
    // creating a new file when the working file is absent.
    static sql::Result<DatabaseManager> new_with_paths(const std::string& working_path, const std::string& legacy_path,
                                                       const sql::PoolOptions& options = {});

    // Copies the chosen file over `meeting_minutes.db`, then opens as open()
    // does, so the copy becomes the working database. Refused, with nothing
    // changed, while `meeting_minutes.sqlite` exists: "a working database
    // already exists".
    static sql::Result<DatabaseManager> import_legacy_database(const core::Result<std::filesystem::path>& app_data_dir,
                                                               const std::string& chosen_path,
                                                               const sql::PoolOptions& options = {});

    // True exactly when `meeting_minutes.sqlite` counts as absent (its
    // metadata cannot be read). Creates nothing.
    static sql::Result<bool> is_first_launch(const core::Result<std::filesystem::path>& app_data_dir);

    const sql::Pool& pool() const { return pool_; }

private:
    explicit DatabaseManager(sql::Pool pool) : pool_(std::move(pool)) {}

    sql::Pool pool_;
};

}  // namespace velmaris::database

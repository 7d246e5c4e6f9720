// A real database for tests: `meeting_minutes.sqlite` in a fresh temporary
// folder, created and migrated by DatabaseManager exactly as the program does,
// with short pool time-outs.
#pragma once

#include <filesystem>

#include "database/manager.hpp"
#include "database/sql/pool.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::testing {

database::sql::PoolOptions quick_pool_options();

class MigratedDatabase {
public:
    MigratedDatabase();
    const database::DatabaseManager& manager() const { return *manager_; }
    const database::sql::Pool& pool() const { return manager_->pool(); }
    // The application-data folder holding the file.
    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path file() const { return dir_.path() / "meeting_minutes.sqlite"; }

private:
    TempDir dir_{"velmaris-db"};
    std::optional<database::DatabaseManager> manager_;
};

}  // namespace velmaris::testing

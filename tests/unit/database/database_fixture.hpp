// Helpers shared by the database tests: a fresh database file in a temporary
// folder, and a readable description of a whole schema for golden checks.
#pragma once

#include <filesystem>
#include <string>

#include "database/sql/pool.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::database::testing {

// Pool settings for tests: the program's, with short time-outs.
sql::PoolOptions quick_pool_options();

// An empty database file (WAL) in its own temporary folder.
class TempDatabase {
public:
    TempDatabase();
    const std::string& path() const { return path_; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    // A new pool on the file.
    sql::Pool pool(const sql::PoolOptions& options = quick_pool_options()) const;

private:
    velmaris::testing::TempDir dir_{"velmaris-db"};
    std::string path_;
};

// Every table (columns with type, NOT NULL, default and key; foreign keys;
// UNIQUE and CHECK constraints; indexes with their columns, order and
// condition), every trigger and view, one line each, sorted by name. The
// bookkeeping table and the engine's own tables are left out.
std::string describe_schema(const sql::Pool& pool);

// Reads a file of the source tree (VELMARIS_SOURCE_DIR).
std::string read_source_file(const std::filesystem::path& relative);
std::filesystem::path source_dir();

}  // namespace velmaris::database::testing

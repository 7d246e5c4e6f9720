// Copies a whole database file through the engine's backup API. Reading goes
// through a read-only connection on the source, so the source file is never
// written, and committed data still in its write-ahead log is part of the
// copy (a byte copy of the main file alone would lose it).
#pragma once

#include <string>

#include "database/sql/error.hpp"

namespace velmaris::database::sql {

// `target_path` must exist (an empty file is fine) and is overwritten with
// the source's pages, journal mode included.
Status backup_database(const std::string& source_path, const std::string& target_path);

}  // namespace velmaris::database::sql

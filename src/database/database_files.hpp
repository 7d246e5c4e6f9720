// File-system steps around the database file: presence, the application-data
// folder, creating and copying database files. The folder is made 0700, the
// database and its side files (-wal, -shm, -journal) 0600, since they hold
// provider keys and tokens.
//
// No step ever overwrites an existing database path unless it says so.
#pragma once

#include <filesystem>
#include <string>

#include "database/sql/error.hpp"

namespace velmaris::database::files {

// A path counts as present when its metadata can be read; any failure
// (absent, no access) counts as absent.
bool is_present(const std::filesystem::path& path);

// Creates `folder` (0700) with every missing parent. An existing folder is
// left as it is. Failure: the Io error with the system's text.
sql::Status create_folder(const std::filesystem::path& folder);

// A new, empty database file in write-ahead-log mode. Fails (Io) when the
// path exists. Nothing is left behind on failure.
sql::Status create_database(const std::string& path);

// Copies the database at `source` into the new file `target` (0600) through
// the backup API. Fails (Io) when `target` exists; on failure nothing is left
// at `target`. The source is never written.
sql::Status copy_database(const std::string& source, const std::string& target);

// The same, replacing `target`: the copy is made beside it and renamed over
// it, so `target` is either the old file or the complete copy. Side files of
// the old file go, since they would be applied to the new one.
sql::Status copy_database_replacing(const std::string& source, const std::string& target);

// Whether the database at `path` holds any table, index or view (an empty or
// 0-byte file holds none). Opens it read-only.
sql::Result<bool> has_schema(const std::string& path);

// Removes the database file and its side files; absent files are fine.
void remove_database(const std::string& path);

// Takes group and other access away from the database and its side files.
void restrict_to_owner(const std::string& database_path);

// The path as UTF-8 text (held as bytes on this system already).
std::string path_text(const std::filesystem::path& path);

}  // namespace velmaris::database::files

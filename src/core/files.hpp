// Writing the program's own state files safely.
//
// Every JSON state file that is rewritten (store files, notifications.json,
// telemetry files, the prompt cache, metadata.json) goes through
// write_file_atomically: a temporary file in the same folder, written,
// flushed and renamed over the target, so a crash leaves either the old or
// the new file, never half of one.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace velmaris::core {

// Creates `folder` and its missing parents; the folders it creates get mode
// 0700 (they hold tokens and keys). Existing folders are left as they are.
Status create_private_folders(const std::filesystem::path& folder);

// Errors read "Failed to write <path>: <cause>".
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600);

// The whole file; errors read "Failed to read <path>: <cause>".
Result<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace velmaris::core

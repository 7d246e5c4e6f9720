// The program's own files in the application-data folder that no page
// facility may touch: the database with its side files (and the staging
// copies of a take-over or import) and the key file that seals the provider
// keys. The store facility never names them and the page's file scopes never
// grant them.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmaris::core {

inline constexpr std::string_view kDatabaseFileName = "meeting_minutes.sqlite";
inline constexpr std::string_view kLegacyDatabaseFileName = "meeting_minutes.db";
inline constexpr std::string_view kProviderKeyFileName = "provider-keys.key";

// True for a file name, directly in the application-data folder, that is one
// of the files above: "meeting_minutes.sqlite-wal", "meeting_minutes.db.import-…".
bool is_private_file_name(std::string_view name);

// True when `canonical` (already resolved) is one of those files of the
// canonical application-data folder `app_data`.
bool is_private_file(const std::filesystem::path& canonical, const std::filesystem::path& app_data);

}  // namespace velmaris::core

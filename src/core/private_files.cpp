#include "core/private_files.hpp"

namespace velmaris::core {

bool is_private_file_name(std::string_view name) {
    // Every database file and side file starts with one of the two database
    // names ("-wal", "-shm", "-journal", ".staging-<uuid>").
    for (const auto database : {kDatabaseFileName, kLegacyDatabaseFileName})
        if (name.starts_with(database)) return true;
    return name == kProviderKeyFileName;
}

bool is_private_file(const std::filesystem::path& canonical, const std::filesystem::path& app_data) {
    if (app_data.empty()) return false;
    if (canonical.parent_path() != app_data) return false;
    return is_private_file_name(canonical.filename().string());
}

}  // namespace velmaris::core

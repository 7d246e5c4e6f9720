// What the asset scheme may serve: the fixed patterns of the configuration
// (the application-data folder) and the folders that the program names at
// the moment of each request (the recordings folder, which the user can
// move). Both are judged as FileScope judges them: on canonical paths, the
// hidden entries of the home and the private files never granted.
//
// Thread-safety: check() may be called from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "core/paths.hpp"
#include "core/result.hpp"
#include "framework/app_config.hpp"
#include "framework/fs_scope.hpp"

namespace velmaris::framework {

// Folders the asset scheme serves besides the configuration's patterns.
using AssetFolders = std::function<std::vector<std::filesystem::path>(const core::Paths&)>;

// Set once by the program at start, before any window loads; a scope built
// without explicit folders asks this one.
void set_asset_folders(AssetFolders folders);

class AssetScope {
public:
    AssetScope(const AppConfig& config, core::Paths paths);
    AssetScope(const AppConfig& config, core::Paths paths, AssetFolders folders);

    // The canonical form of a granted file; "forbidden path" errors otherwise.
    core::Result<std::filesystem::path> check(const std::filesystem::path& path) const;

private:
    FileScope fixed_;
    AssetFolders folders_;
    core::Paths paths_;
};

// The content type an asset is served with (audio/mp4 for .mp4 and .m4a).
std::string_view asset_content_type(const std::filesystem::path& file);

}  // namespace velmaris::framework

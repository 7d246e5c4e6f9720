/*
 * Decides which files the asset scheme may serve. The configuration's fixed patterns are tried
 * first, then folders that a program-wide callback computes at each request, each folder turned
 * into a recursive pattern.
 */
#include "framework/asset_scope.hpp"

#include <mutex>

#include "core/unicode.hpp"
#include "framework/page_files.hpp"

namespace velmaris::framework {
namespace {

std::mutex& folders_mutex() {
    static std::mutex mutex;
    return mutex;
}

AssetFolders& program_folders() {
    static AssetFolders folders;
    return folders;
}

// The callback is copied under the lock, so a scope keeps the callback set at its construction and
// later set_asset_folders calls do not reach it.
AssetFolders current_program_folders() {
    std::lock_guard lock(folders_mutex());
    return program_folders();
}

}  // namespace

void set_asset_folders(AssetFolders folders) {
    std::lock_guard lock(folders_mutex());
    program_folders() = std::move(folders);
}

AssetScope::AssetScope(const AppConfig& config, core::Paths paths)
    : AssetScope(config, std::move(paths), current_program_folders()) {}

AssetScope::AssetScope(const AppConfig& config, core::Paths paths, AssetFolders folders)
    : fixed_(FileScope::from_patterns(config.asset_scope, paths)), folders_(std::move(folders)),
      paths_(std::move(paths)) {}

core::Result<std::filesystem::path> AssetScope::check(const std::filesystem::path& path) const {
    auto fixed = fixed_.check(path);
    // A fixed grant wins at once; without a folder callback the fixed answer, granted or not, is
    // final.
    if (fixed || !folders_) return fixed;
    std::vector<std::string> patterns;
    for (const auto& folder : folders_(paths_)) patterns.push_back((folder / "**").string());
    // With no folders the fixed pattern's error stands.
    if (patterns.empty()) return fixed;
    return FileScope::from_patterns(patterns, paths_).check(path);
}

std::string_view asset_content_type(const std::filesystem::path& file) {
    const auto extension = core::unicode::to_lower(file.extension().string());
    // The extension is lower-cased first, so .MP4 also matches, and both extensions get audio/mp4
    // whatever mime_type_for would answer.
    if (extension == ".mp4" || extension == ".m4a") return "audio/mp4";
    return mime_type_for(file);
}

}  // namespace velmaris::framework

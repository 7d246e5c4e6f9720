// Paths the user picked in a native file dialog. Commands that otherwise
// reach only their own folder (the transcript and audio file commands) also
// accept exactly these paths. Kept in canonical form (the folder resolved,
// the file name as picked), so no other spelling of a path matches by
// accident.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <mutex>
#include <set>

namespace velmaris::framework {

class App;

class PickedPaths {
public:
    // A path whose folder cannot be resolved is not remembered.
    void remember(const std::filesystem::path& path);
    // `path` in the form remember() keeps (canonical folder + file name).
    bool contains(const std::filesystem::path& path) const;

    // The application's set (placed on first use).
    static std::shared_ptr<PickedPaths> of(App& app);

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> paths_;
};

// The folder of `path` resolved (symbolic links, "." and ".."), joined with
// its file name; nothing when the folder does not resolve.
std::optional<std::filesystem::path> canonical_in_folder(const std::filesystem::path& path);

}  // namespace velmaris::framework

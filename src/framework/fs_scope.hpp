// Which files the page may reach through the file facility.
//
// A scope is built from patterns such as "$APPDATA/**" (everything below the
// folder), "$DOWNLOAD/*" (the folder's direct entries) or a plain path (that
// entry only). Variables: $APPDATA, $APPLOG, $RESOURCE, $HOME, $DESKTOP,
// $DOWNLOAD, $DOCUMENT, $PICTURE, $AUDIO, $TEMP. A pattern whose folder
// cannot be resolved is left out.
//
// Every check runs on canonical paths: `..`, `.` and symbolic links are
// resolved (in the pattern's folder and in the path asked for) before
// comparing, so no spelling of a path can leave a scope. Hidden entries
// directly under the home folder ($HOME/.*: keys, shell start-up files) are
// never granted by a pattern of a user folder ($HOME, $DESKTOP, ..., plain
// paths), whatever folder it resolves to; only the program's own folders
// ($APPDATA, $APPLOG, $RESOURCE) grant themselves there. The database, its
// side files and the key file (core/private_files.hpp) are never granted.
//
// Thread-safety: a FileScope is immutable after build except allow_file(),
// which is synchronised; every member may be called from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/paths.hpp"
#include "core/result.hpp"
#include "framework/app_config.hpp"

namespace velmaris::framework {

class FileScope {
public:
    // Unresolvable or malformed patterns are logged and skipped.
    static FileScope from_patterns(const std::vector<std::string>& patterns, const core::Paths& paths);

    FileScope() = default;
    FileScope(const FileScope& other);
    FileScope& operator=(const FileScope& other);

    // The canonical form of `path` when the scope grants it; "forbidden path"
    // errors otherwise (also for paths that do not exist).
    core::Result<std::filesystem::path> check(const std::filesystem::path& path) const;
    bool allows(const std::filesystem::path& path) const { return check(path).has_value(); }

    // Grants one existing file (a file the user dropped on the window).
    void allow_file(const std::filesystem::path& path);

private:
    enum class Reach { Exact, Children, Descendants };
    struct Entry {
        std::filesystem::path base;  // canonical
        Reach reach;
        bool guard_hidden_home = true;  // false for the program's own folders and dropped files
    };
    bool entry_grants(const Entry& entry, const std::filesystem::path& canonical) const;
    bool is_hidden_in_home(const std::filesystem::path& canonical) const;

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    std::filesystem::path home_;      // canonical; empty when unknown
    std::filesystem::path app_data_;  // canonical; empty when unknown
};

// The file scope of each window: the patterns of all its capabilities, plus
// the files dropped on it. A window in no capability reaches no file.
class WindowFileScopes {
public:
    WindowFileScopes(const AppConfig& config, const core::Paths& paths) : config_(config), paths_(paths) {}

    core::Result<std::filesystem::path> check(const std::string& window_label, const std::filesystem::path& path);
    void allow_dropped_file(const std::string& window_label, const std::filesystem::path& path);

private:
    FileScope& scope_of(const std::string& window_label);  // call with mutex_ held

    const AppConfig& config_;
    const core::Paths& paths_;
    std::mutex mutex_;
    std::map<std::string, FileScope> scopes_;
};

}  // namespace velmaris::framework

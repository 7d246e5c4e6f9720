/*
 * Turns scope patterns into canonical base folders, each with a reach: exact, direct children or
 * all descendants. A requested path is canonicalised, refused if it is a private file, and
 * otherwise granted by the first entry covering it. Entries from user folders also refuse hidden
 * entries directly under the home. WindowFileScopes builds one FileScope per window label on first
 * use, from that window's capabilities, and keeps it.
 */
#include "framework/fs_scope.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/private_files.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;
constexpr const char* kLogTarget = "app_lib::fs_scope";

core::Result<fs::path> resolve_variable(std::string_view name, const core::Paths& paths) {
    if (name == "APPDATA") return paths.app_data_dir();
    if (name == "APPLOG") return paths.app_log_dir();
    if (name == "RESOURCE") return paths.resource_dir();
    if (name == "HOME") return paths.home_dir();
    if (name == "DESKTOP") return paths.desktop_dir();
    if (name == "DOWNLOAD") return paths.download_dir();
    if (name == "DOCUMENT") return paths.document_dir();
    if (name == "PICTURE") return paths.picture_dir();
    if (name == "AUDIO") return paths.music_dir();
    if (name == "TEMP") return paths.temp_dir();
    // Any other name, including a lowercase spelling, fails, and from_patterns then drops the
    // pattern.
    return core::fail(fmt::format("unknown variable ${}", name));
}

// The canonical form of the longest existing prefix, with the rest appended
// lexically (a folder that does not exist yet can still be a scope).
fs::path canonical_base(const fs::path& path) {
    std::error_code ec;
    auto canonical = fs::weakly_canonical(path, ec);
    // When canonicalisation fails, a lexical normal form stands in, so the pattern is kept rather
    // than dropped.
    return ec ? path.lexically_normal() : canonical;
}

bool is_within(const fs::path& base, const fs::path& path) {
    auto b = base.begin();
    auto p = path.begin();
    // Compares component by component, not as text. Base "/home/u" fails against "/home/user"
    // because "user" differs from "u".
    for (; b != base.end(); ++b, ++p) {
        // A base ending in a separator, such as "/data/", yields an empty last component, which
        // must not be compared against the path.
        if (b->empty() && std::next(b) == base.end()) break;  // trailing separator
        if (p == path.end() || *b != *p) return false;
    }
    return true;
}

}  // namespace

// Folders of the program itself: their patterns grant their own folder even
// where it lies in a hidden folder of the home (~/.local/share/<identifier>).
bool is_program_folder_variable(std::string_view name) {
    return name == "APPDATA" || name == "APPLOG" || name == "RESOURCE";
}

FileScope::FileScope(const FileScope& other) {
    // The mutex cannot be copied, so only the data is copied, under the source's lock.
    std::lock_guard lock(other.mutex_);
    entries_ = other.entries_;
    home_ = other.home_;
    app_data_ = other.app_data_;
}

FileScope& FileScope::operator=(const FileScope& other) {
    if (this == &other) return *this;
    // Copying first and then locking only this object's mutex means the two locks are never held
    // together.
    FileScope copy(other);
    std::lock_guard lock(mutex_);
    entries_ = std::move(copy.entries_);
    home_ = std::move(copy.home_);
    app_data_ = std::move(copy.app_data_);
    return *this;
}

FileScope FileScope::from_patterns(const std::vector<std::string>& patterns, const core::Paths& paths) {
    FileScope scope;
    if (auto home = paths.home_dir()) scope.home_ = canonical_base(*home);
    if (auto app_data = paths.app_data_dir()) scope.app_data_ = canonical_base(*app_data);
    for (const auto& pattern : patterns) {
        std::string rest = pattern;
        Reach reach = Reach::Exact;
        if (rest.ends_with("/**")) {
            reach = Reach::Descendants;
            rest.resize(rest.size() - 3);
        } else if (rest.ends_with("/*")) {
            reach = Reach::Children;
            rest.resize(rest.size() - 2);
        }
        bool program_folder = false;
        fs::path base;
        if (rest.starts_with("$")) {
            const auto slash = rest.find('/');
            // The variable runs from after "$" to the first slash. For example, "$HOME/notes"
            // gives "HOME", and "notes" is appended to that folder.
            const std::string variable = rest.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
            auto folder = resolve_variable(variable, paths);
            if (!folder) {
                core::log::warn(kLogTarget, "Scope pattern {} left out: {}", pattern, folder.error().message);
                continue;
            }
            program_folder = is_program_folder_variable(variable);
            base = *folder;
            if (slash != std::string::npos) base /= rest.substr(slash + 1);
        } else {
            base = rest;
        }
        if (!base.is_absolute() || rest.find('*') != std::string::npos) {
            core::log::warn(kLogTarget, "Scope pattern {} left out: not an absolute folder pattern", pattern);
            continue;
        }
        // Only entries from program-folder variables skip the hidden-home guard.
        scope.entries_.push_back({canonical_base(base), reach, !program_folder});
    }
    return scope;
}

bool FileScope::is_hidden_in_home(const fs::path& canonical) const {
    // The home itself is not hidden. With home "/home/u", the path "/home/u/.ssh/id" gives
    // relative ".ssh/id", whose first part starts with a dot.
    if (home_.empty() || canonical == home_ || !is_within(home_, canonical)) return false;
    const fs::path relative = canonical.lexically_relative(home_);
    return !relative.empty() && relative.begin()->string().starts_with(".");
}

bool FileScope::entry_grants(const Entry& entry, const fs::path& canonical) const {
    // Judged on the target, whatever folder the pattern resolved to: a
    // desktop folder that is a link to the home must not open ~/.ssh.
    if (entry.guard_hidden_home && is_hidden_in_home(canonical)) return false;
    if (entry.reach == Reach::Exact) return canonical == entry.base;
    // Children and Descendants never grant the base folder itself, only entries below it.
    if (canonical == entry.base || !is_within(entry.base, canonical)) return false;
    const fs::path relative = canonical.lexically_relative(entry.base);
    if (relative.empty()) return false;
    // Children allows exactly one component below the base: "a" passes, "a/b" does not.
    if (entry.reach == Reach::Children) return std::next(relative.begin()) == relative.end();
    return true;
}

core::Result<fs::path> FileScope::check(const fs::path& path) const {
    const auto forbidden = [&] {
        return core::fail(fmt::format("forbidden path: {}", path.string()), core::ErrorKind::InvalidInput);
    };
    if (path.empty() || !path.is_absolute()) return forbidden();
    std::error_code ec;
    // fs::canonical fails on a path that does not exist, so such paths are forbidden too.
    const fs::path canonical = fs::canonical(path, ec);
    if (ec) return forbidden();
    std::lock_guard lock(mutex_);
    // The database and the key file stay closed to the page under any pattern.
    if (core::is_private_file(canonical, app_data_)) return forbidden();
    for (const auto& entry : entries_)
        if (entry_grants(entry, canonical)) return canonical;
    return forbidden();
}

void FileScope::allow_file(const fs::path& path) {
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    // Only existing regular files are added; folders and unresolvable paths are ignored without an
    // error.
    if (ec || !fs::is_regular_file(canonical, ec)) return;
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (entry.reach == Reach::Exact && entry.base == canonical) return;
    entries_.push_back({canonical, Reach::Exact, false});
}

FileScope& WindowFileScopes::scope_of(const std::string& window_label) {
    auto it = scopes_.find(window_label);
    if (it == scopes_.end()) {
        std::vector<std::string> patterns;
        // Patterns of every capability covering the window are concatenated. A window in no
        // capability gets an empty scope that grants nothing.
        for (const auto* capability : config_.capabilities_of(window_label))
            patterns.insert(patterns.end(), capability->fs_scope.begin(), capability->fs_scope.end());
        // Built on first use and kept in the map, so files dropped later stay in the same scope.
        it = scopes_.emplace(window_label, FileScope::from_patterns(patterns, paths_)).first;
    }
    return it->second;
}

core::Result<fs::path> WindowFileScopes::check(const std::string& window_label, const fs::path& path) {
    std::lock_guard lock(mutex_);
    return scope_of(window_label).check(path);
}

void WindowFileScopes::allow_dropped_file(const std::string& window_label, const fs::path& path) {
    std::lock_guard lock(mutex_);
    scope_of(window_label).allow_file(path);
}

}  // namespace velmaris::framework

/*
 * Resolves the program's folders from a captured map of environment values plus the executable
 * path. from_process and rooted_at only fill PathInputs. The getters chain through
 * absolute_variable and fall back to HOME-relative defaults. Only resource_dir and user_dir touch
 * the filesystem, and they only probe it. User folders come from parsing user-dirs.dirs line by
 * line.
 */
#include "core/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmaris::core {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHome = "HOME";
constexpr const char* kDataHome = "XDG_DATA_HOME";
constexpr const char* kConfigHome = "XDG_CONFIG_HOME";
constexpr const char* kRuntimeDir = "XDG_RUNTIME_DIR";
constexpr const char* kTempDir = "TMPDIR";
constexpr const char* kResourceOverride = "VELMARIS_RESOURCE_DIR";
// from_process copies exactly these names from the real environment, so these are the only keys
// the getters can find.
constexpr const char* kVariables[] = {kHome, kDataHome, kConfigHome, kRuntimeDir, kTempDir, kResourceOverride};

constexpr std::string_view kRoamingFolder = "Velmaris";

std::unexpected<Error> unknown_path() { return fail("unknown path", ErrorKind::NotFound); }

// `child` below `base`, or base's error.
Result<fs::path> below(Result<fs::path> base, const fs::path& child) {
    // Passing the error through lets a chain such as app_log_dir, app_data_dir, data_home,
    // home_dir report the first failure unchanged.
    if (!base) return base;
    return *base / child;
}

// Normalised, without a trailing separator.
fs::path tidy(const fs::path& path) {
    auto normal = path.lexically_normal();
    // For "/home/u/" lexically_normal keeps the trailing separator with an empty filename, and
    // parent_path gives "/home/u". The root "/" has no relative path, so it stays as it is.
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal;
}

bool is_existing_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// One `KEY="value"` line of user-dirs.dirs, as xdg-user-dirs writes it: the
// value is "$HOME" followed by an optional "/..." or an absolute path, with
// backslash escapes inside the quotes.
struct UserDirEntry {
    std::string key;
    bool home_relative = false;
    std::string path;
};

// Blank lines, "#" comments and any other assignment return nullopt, because after the leading
// blanks they do not start with "XDG_".
std::optional<UserDirEntry> parse_user_dir_line(std::string_view line) {
    auto skip_blanks = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skip_blanks();
    const auto key_end = line.find_first_of(" \t=");
    if (key_end == std::string_view::npos || !line.starts_with("XDG_")) return std::nullopt;
    UserDirEntry entry;
    entry.key = std::string(line.substr(0, key_end));
    line.remove_prefix(key_end);
    skip_blanks();
    if (!line.starts_with('=')) return std::nullopt;
    line.remove_prefix(1);
    skip_blanks();
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);

    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash takes the next character literally, so \" stays inside the value. A lone
        // backslash at the very end is kept as itself.
        if (line[i] == '\\' && i + 1 < line.size()) {
            value += line[++i];
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            value += line[i];
        }
    }
    if (!closed) return std::nullopt;
    // The check on value[5] keeps "$HOMEX/..." from counting as home-relative. For example,
    // "$HOME/Music" yields path "/Music", and "$HOME" alone yields an empty path.
    if (value.starts_with("$HOME") && (value.size() == 5 || value[5] == '/')) {
        entry.home_relative = true;
        entry.path = value.substr(5);
    } else if (value.starts_with('/')) {
        entry.path = value;
    } else {
        return std::nullopt;
    }
    return entry;
}

// The last entry for `key` in the file (later lines override earlier ones,
// as when the shell sources it).
std::optional<UserDirEntry> find_user_dir(const fs::path& file, std::string_view key) {
    // A missing or unreadable file leaves the stream failed, so the loop runs zero times and the
    // result is nullopt.
    std::ifstream in(file);
    std::optional<UserDirEntry> found;
    for (std::string line; std::getline(in, line);) {
        auto entry = parse_user_dir_line(line);
        if (entry && entry->key == key) found = std::move(entry);
    }
    return found;
}

std::string home_from_password_database() {
    // With a fixed 16 KiB buffer, an entry that needs more makes getpwuid_r fail, and the result
    // is an empty string.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_dir)
        return {};
    return result->pw_dir;
}

}  // namespace

Paths::Paths(std::string identifier, PathInputs inputs)
    : identifier_(std::move(identifier)), inputs_(std::move(inputs)) {}

Paths Paths::from_process(std::string identifier) {
    PathInputs inputs;
    for (const char* name : kVariables) {
        if (const char* value = std::getenv(name)) inputs.environment[name] = value;
    }
    // This also covers a HOME that is set but empty. If the database lookup fails too, HOME is
    // stored empty, and absolute_variable rejects it as not absolute.
    if (inputs.environment[kHome].empty()) inputs.environment[kHome] = home_from_password_database();
    std::error_code ec;
    // On failure ec is set and the path stays empty, which resource_dir answers with unknown path.
    inputs.executable = fs::read_symlink("/proc/self/exe", ec);
    return Paths(std::move(identifier), std::move(inputs));
}

Paths Paths::rooted_at(const fs::path& root, std::string identifier) {
    PathInputs inputs;
    inputs.environment = {
        {kHome, (root / "home").string()},         {kDataHome, (root / "data").string()},
        {kConfigHome, (root / "config").string()}, {kRuntimeDir, (root / "runtime").string()},
        {kTempDir, (root / "tmp").string()},
    };
    inputs.executable = root / "bin" / "velmaris";
    return Paths(std::move(identifier), std::move(inputs));
}

Result<fs::path> Paths::absolute_variable(const std::string& name) const {
    const auto found = inputs_.environment.find(name);
    // Relative values are invalid for the XDG variables and ignored.
    if (found == inputs_.environment.end() || !fs::path(found->second).is_absolute())
        return unknown_path();
    return tidy(found->second);
}

Result<fs::path> Paths::home_dir() const { return absolute_variable(kHome); }

Result<fs::path> Paths::data_home() const {
    if (auto set = absolute_variable(kDataHome)) return set;
    return below(home_dir(), ".local/share");
}

Result<fs::path> Paths::app_data_dir() const {
    if (identifier_.empty()) return unknown_path();
    return below(data_home(), identifier_);
}

Result<fs::path> Paths::app_log_dir() const {
    return below(app_data_dir(), "logs");
}

Result<fs::path> Paths::roaming_dir() const {
    return below(data_home(), kRoamingFolder);
}

Result<fs::path> Paths::resource_dir() const {
    const auto override = inputs_.environment.find(kResourceOverride);
    if (override != inputs_.environment.end() && !override->second.empty()) {
        std::error_code ec;
        // Unlike the XDG variables, a relative override is accepted and resolved against the
        // current working folder at the time of the call.
        auto path = fs::absolute(override->second, ec);
        if (ec) return unknown_path();
        return tidy(path);
    }
    if (inputs_.executable.empty()) return unknown_path();
    const auto exe_dir = inputs_.executable.parent_path();
    // The candidates are tried in order. For /usr/bin/velmaris, the second one becomes
    // /usr/share/velmaris after tidy.
    for (const auto& candidate : {exe_dir / "resources", exe_dir / ".." / "share" / "velmaris"}) {
        if (is_existing_directory(tidy(candidate))) return tidy(candidate);
    }
    return unknown_path();
}

Result<fs::path> Paths::config_dir() const {
    if (auto set = absolute_variable(kConfigHome)) return set;
    return below(home_dir(), ".config");
}

Result<fs::path> Paths::runtime_dir() const { return absolute_variable(kRuntimeDir); }

Result<fs::path> Paths::temp_dir() const {
    if (auto set = absolute_variable(kTempDir)) return set;
    return fs::path("/tmp");
}

Result<fs::path> Paths::user_dir(const char* key, const char* fallback_name) const {
    const auto home = home_dir();
    if (const auto config = config_dir()) {
        if (auto entry = find_user_dir(*config / "user-dirs.dirs", key)) {
            // Absolute entries are returned without checking that the folder exists, unlike the
            // fallback below.
            if (!entry->home_relative) return tidy(entry->path);
            // relative_path drops the leading "/" of "/Music". Joining an absolute path onto home
            // would otherwise replace home entirely.
            const fs::path relative = fs::path(entry->path).relative_path();
            // "$HOME" alone marks the folder as disabled: use the fallback.
            if (home && !relative.empty()) return tidy(*home / relative);
        }
    }
    if (!home) return unknown_path();
    auto fallback = *home / fallback_name;
    // The fallback counts only when it already exists. So a missing default folder answers unknown
    // path rather than a path to nothing.
    if (is_existing_directory(fallback)) return fallback;
    return unknown_path();
}

Result<fs::path> Paths::desktop_dir() const { return user_dir("XDG_DESKTOP_DIR", "Desktop"); }
Result<fs::path> Paths::download_dir() const { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }
Result<fs::path> Paths::document_dir() const { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }
Result<fs::path> Paths::picture_dir() const { return user_dir("XDG_PICTURES_DIR", "Pictures"); }
Result<fs::path> Paths::music_dir() const { return user_dir("XDG_MUSIC_DIR", "Music"); }

}  // namespace velmaris::core

/*
 * Registers the program as the current user's handler for URL schemes by writing two text files
 * directly. register_schemes checks every scheme name and the program path, builds a hidden
 * desktop entry with handler_desktop_entry and writes it in the data home's applications folder,
 * then rewrites mimeapps.list through with_scheme_handlers. That rewrite edits only the scheme
 * keys in two groups and keeps every other line, treating the file as plain lines rather than
 * parsing it. Each file is rewritten only when its text differs from what is on disk.
 */
#include "framework/xdg_deep_links.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include <fmt/format.h>

#include "core/files.hpp"

namespace velmaris::framework {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kDefaultGroup = "[Default Applications]";
constexpr std::string_view kAddedGroup = "[Added Associations]";

// The first character must be a lowercase letter, the rest lowercase letters, digits, "+", "-" or
// "."; "myapp" and "web+x" pass, while "MyApp" and "2fa" fail because uppercase is refused, not
// folded.
bool valid_scheme(const std::string& scheme) {
    if (scheme.empty() || !std::islower(static_cast<unsigned char>(scheme[0]))) return false;
    for (const char c : scheme) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::islower(u) && !std::isdigit(u) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

std::string mime_type(const std::string& scheme) { return "x-scheme-handler/" + scheme; }

// One argument of an Exec line. The quoting rule escapes " ` $ and \ with a
// backslash; the string rule of the file then doubles every backslash; "%"
// is doubled so that it is no field code.
core::Result<std::string> exec_argument(const std::string& text) {
    // Example: the path /opt/a$b becomes "/opt/a\\$b" in quotes, and a single backslash in the
    // path becomes four. A line break or NUL fails with InvalidInput, since an Exec value must
    // stay on one line.
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '\n':
            case '\r':
            case '\0': return core::fail("the program path holds a line break", core::ErrorKind::InvalidInput);
            case '"':
            case '`':
            case '$': quoted += "\\\\"; quoted += c; break;
            case '\\': quoted += "\\\\\\\\"; break;
            case '%': quoted += "%%"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

// Binary mode keeps the bytes exactly as stored, so the comparison in write_if_changed is exact; a
// file that cannot be opened gives nullopt.
std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file the user keeps as a symbolic link (dotfiles) is written where the
// link points, so the link stays and the user's file gets the change.
fs::path link_target(fs::path path) {
    std::error_code ec;
    // Relative targets resolve against the link's own folder. The walk stops after 40 hops, so a
    // loop of links cannot run forever, and stops early when a link cannot be read.
    for (int hops = 0; hops < 40 && fs::is_symlink(path, ec); ++hops) {
        const auto target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// Through a temporary file in the same folder and a rename, so a reader never sees half a file.
core::Status replace_file(const fs::path& path, const std::string& content) {
    // Mode 0644 leaves the written file readable by every user.
    return core::write_file_atomically(link_target(path), content, 0644);
}

core::Status write_if_changed(const fs::path& path, const std::string& content) {
    // A missing file gives nullopt, which never equals the content, so it is always written.
    if (read_text(path) == content) return core::ok();
    return replace_file(path, content);
}

// Splits on "\n" only, and a "\r" stays in its line. A trailing newline adds no empty last line:
// "a\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"}, and empty text gives no lines.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

bool is_group_header(const std::string& line) {
    const auto t = trimmed(line);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The key of a "key=value" line, trimmed; empty for other lines.
std::string key_of(const std::string& line) {
    // "#" comment lines and lines without "=" have no key; " Exec = x" gives "Exec".
    const auto t = trimmed(line);
    if (t.empty() || t.front() == '#') return {};
    const auto eq = t.find('=');
    return eq == std::string::npos ? std::string() : trimmed(std::string_view(t).substr(0, eq));
}

// Uses the whole line, so for "k = a=b" the value is "a=b".
std::string value_of(const std::string& line) {
    const auto eq = line.find('=');
    return eq == std::string::npos ? std::string() : trimmed(std::string_view(line).substr(eq + 1));
}

// Sets `key` inside `group` to what `make_value` gives for the old value (empty when absent).
void set_in_group(std::vector<std::string>& lines, std::string_view group, const std::string& key,
                  const std::function<std::string(const std::string&)>& make_value) {
    // The group is matched by its exact trimmed header, first occurrence only. When it is absent,
    // a blank separator line is added unless the text already ends blank, then the header and the
    // key with make_value of an empty old value. A present group runs to the next header, and only
    // the first line with the key is replaced.
    std::size_t index = 0;
    while (index < lines.size() && trimmed(lines[index]) != group) ++index;
    if (index == lines.size()) {
        if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back(group);
        lines.push_back(key + "=" + make_value({}));
        return;
    }
    std::size_t end = index + 1;
    while (end < lines.size() && !is_group_header(lines[end])) ++end;
    for (std::size_t i = index + 1; i < end; ++i) {
        if (key_of(lines[i]) == key) {
            lines[i] = key + "=" + make_value(value_of(lines[i]));
            return;
        }
    }
    // After the group's last entry, before any blank lines that close it.
    std::size_t insert = end;
    while (insert > index + 1 && trimmed(lines[insert - 1]).empty()) --insert;
    // Example: with lines "[Added Associations]", "a=1", "", "[Other]", index is 0 and end is 3;
    // insert steps back over the blank to 2, so the new key lands right after "a=1".
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), key + "=" + make_value({}));
}

// "ours;" followed by every other entry of a ";"-separated list.
std::string put_first(const std::string& list, const std::string& entry) {
    // Example: list "other.desktop;ours.desktop;" with entry "ours.desktop" gives
    // "ours.desktop;other.desktop;". Blank items and copies of our entry are dropped; an empty
    // list gives just "ours.desktop;".
    std::string out = entry + ";";
    std::size_t start = 0;
    while (start < list.size()) {
        auto end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const auto item = trimmed(std::string_view(list).substr(start, end - start));
        if (!item.empty() && item != entry) out += item + ";";
        start = end + 1;
    }
    return out;
}

}  // namespace

XdgDeepLinks::XdgDeepLinks(core::Paths paths, fs::path executable, std::string application_name)
    : paths_(std::move(paths)), executable_(std::move(executable)), application_name_(std::move(application_name)) {}

std::string XdgDeepLinks::desktop_file_name() const { return paths_.identifier() + "-handler.desktop"; }

core::Status XdgDeepLinks::register_schemes(const std::vector<std::string>& schemes) {
    // An empty list succeeds without touching either file.
    if (schemes.empty()) return core::ok();
    // Every failure message names the first scheme of the list, with the cause appended.
    const auto failed = [&](const std::string& cause) {
        return core::fail(fmt::format("Failed to register the deep-link scheme {}: {}", schemes.front(), cause));
    };
    // All names are checked before any file is written, so one bad name leaves both files
    // untouched.
    for (const auto& scheme : schemes)
        if (!valid_scheme(scheme)) return failed(fmt::format("`{}` is not a valid scheme name", scheme));
    if (!executable_.is_absolute()) return failed("the program's own path is unknown");

    // The data home is the parent of the application-data folder.
    auto app_data = paths_.app_data_dir();
    if (!app_data) return failed("the data folder is unknown");
    auto config = paths_.config_dir();
    if (!config) return failed("the configuration folder is unknown");

    auto entry = handler_desktop_entry(application_name_, executable_, schemes);
    if (!entry) return failed(entry.error().message);
    const auto desktop_path = app_data->parent_path() / "applications" / desktop_file_name();
    // The desktop entry is written first and a failure returns here, so mimeapps.list is never
    // changed to name an entry that failed to be written.
    if (auto written = write_if_changed(desktop_path, *entry); !written) return failed(written.error().message);

    const auto mimeapps_path = *config / "mimeapps.list";
    // A missing or unreadable mimeapps.list counts as empty, and the new file then holds only the
    // two groups.
    const auto current = read_text(mimeapps_path).value_or("");
    const auto updated = with_scheme_handlers(current, desktop_file_name(), schemes);
    if (updated != current) {
        if (auto written = replace_file(mimeapps_path, updated); !written) return failed(written.error().message);
    }
    return core::ok();
}

core::Result<std::string> handler_desktop_entry(const std::string& application_name, const fs::path& executable,
                                                const std::vector<std::string>& schemes) {
    // The program is quoted and %u is left outside the quotes. For scheme "myapp" the entry
    // carries MimeType=x-scheme-handler/myapp; with one item per scheme.
    const auto program = VEL_TRY(exec_argument(executable.string()));
    std::string mime_types;
    for (const auto& scheme : schemes) mime_types += mime_type(scheme) + ";";
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name={}\n"
        "Exec={} %u\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType={}\n",
        application_name, program, mime_types);
}

std::string with_scheme_handlers(std::string_view mimeapps, const std::string& desktop_file,
                                 const std::vector<std::string>& schemes) {
    auto lines = split_lines(mimeapps);
    for (const auto& scheme : schemes) {
        const auto key = mime_type(scheme);
        // The default group's value is replaced outright by our entry alone, while the added group
        // keeps the old entries after ours.
        set_in_group(lines, kDefaultGroup, key, [&](const std::string&) { return desktop_file + ";"; });
        set_in_group(lines, kAddedGroup, key, [&](const std::string& old) { return put_first(old, desktop_file); });
    }
    std::string out;
    // Every line ends with "\n", so text lacking a final newline gains one and counts as changed.
    for (const auto& line : lines) out += line + "\n";
    return out;
}

}  // namespace velmaris::framework

/*
 * Looks up a template id in three places in turn: the custom folder under the roaming folder, then
 * the shipped resource folder, then the built-in documents. Whatever text it finds is validated.
 * The shipped folder path sits in a function-local static guarded by a shared mutex: the setter
 * takes the lock exclusively and readers share it. A folder file that reads as UTF-8 ends the
 * search with its validation result, while an absent or unreadable file falls through to the next
 * source. list_template_ids gathers ids from all three sources, and list_templates loads each one
 * again through get_template.
 */
#include "summary/templates/loader.hpp"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "core/json.hpp"
#include "core/log.hpp"
#include "database/sql/value.hpp"
#include "summary/templates/builtin.hpp"
#include "summary/templates/format.hpp"

namespace velmaris::templates {
namespace {

constexpr std::string_view kTarget = "app_lib::summary::templates::loader";

// The lock and the slot are function-local statics, so each is built on first use whatever the
// order of static initialisation across files.
std::shared_mutex& resource_lock() {
    static std::shared_mutex lock;
    return lock;
}

std::optional<std::filesystem::path>& resource_slot() {
    static std::optional<std::filesystem::path> slot;
    return slot;
}

std::string quoted(const std::filesystem::path& path) { return core::debug_quoted(path.string()); }

// When the roaming folder is unknown there is no custom source, and both lookup and listing skip
// it.
std::optional<std::filesystem::path> custom_dir(const core::Result<std::filesystem::path>& roaming) {
    if (!roaming) return std::nullopt;
    return *roaming / "templates";
}

// The whole file as UTF-8 text, or why not.
core::Result<std::string> read_utf8(const std::filesystem::path& path) {
    std::error_code ec;
    // A directory is refused up front with a fixed message in the OS error style; an error from
    // is_directory itself is ignored and left to the open below.
    if (std::filesystem::is_directory(path, ec)) return core::fail("Is a directory (os error 21)");
    std::ifstream in(path, std::ios::binary);
    // An open failure is reported from errno in the same "message (os error N)" form.
    if (!in) return core::fail(fmt::format("{} (os error {})", std::generic_category().message(errno), errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = std::move(bytes).str();
    // Bytes that are not valid UTF-8 fail the read, so from_folder treats such a file like an
    // absent one.
    if (!database::sql::is_valid_utf8(text)) return core::fail("stream did not contain valid UTF-8");
    return text;
}

// An id with '/', '\\' or ':' would name another path once joined to a folder, so such ids skip
// both folder sources and can only match a built-in.
bool names_a_path(std::string_view id) { return id.find_first_of("/\\:") != std::string_view::npos; }

// One folder source: the template text when its file can be read.
std::optional<core::Result<Template>> from_folder(const std::filesystem::path& dir, std::string_view id,
                                                  std::string_view checking, std::string_view loaded,
                                                  std::string_view using_text, std::string_view missing) {
    // The file name is the id plus ".json"; for example, id "standup" in folder D reads
    // D/standup.json.
    const auto path = dir / (std::string(id) + ".json");
    core::log::debug(kTarget, "{} {}", checking, quoted(path));
    auto text = read_utf8(path);
    // An absent or unreadable file gives only a debug line and nullopt, which lets the caller try
    // the next source.
    if (!text) {
        core::log::debug(kTarget, "{}", fmt::format(fmt::runtime(missing), id, text.error().message));
        return std::nullopt;
    }
    core::log::info(kTarget, "{}", fmt::format(fmt::runtime(loaded), id, quoted(path)));
    core::log::debug(kTarget, "{}", fmt::format(fmt::runtime(using_text), id));
    // Once the text is read, its validation result is returned as it is, so an invalid file hides
    // later sources of the same id.
    return validate_template(*text);
}

// Adds to ids the names of the ".json" files in dir that are not already there. A missing folder
// adds nothing, and a folder that cannot be opened only logs the warning.
void add_folder_ids(const std::filesystem::path& dir, std::vector<std::string>& ids, std::string_view warning) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) {
        core::log::warn(kTarget, "{}", fmt::format(fmt::runtime(warning), ec.message()));
        return;
    }
    // An error while advancing ends the scan quietly and keeps the ids found so far.
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        // Names that are not valid UTF-8 or do not end in ".json" are skipped; every trailing
        // ".json" is then cut, so "a.json.json" lists as "a".
        if (!database::sql::is_valid_utf8(name) || !name.ends_with(".json")) continue;
        while (name.ends_with(".json")) name.resize(name.size() - 5);
        // The linear search keeps one entry per id across sources; for example, a custom
        // "standup.json" beside a built-in "standup" adds no second entry.
        if (std::ranges::find(ids, name) == ids.end()) ids.push_back(std::move(name));
    }
}

}  // namespace

void set_resource_templates_dir(const std::filesystem::path& dir) {
    core::log::info(kTarget, "Bundled templates directory set to: {}", quoted(dir));
    // The log line is written before locking; the slot is then replaced under the exclusive lock,
    // and every later lookup sees the new folder.
    std::unique_lock lock(resource_lock());
    resource_slot() = dir;
}

std::optional<std::filesystem::path> resource_templates_dir() {
    // The path is returned as a copy taken under the shared lock, so callers never hold a
    // reference into the slot.
    std::shared_lock lock(resource_lock());
    return resource_slot();
}

core::Result<Template> get_template(const core::Result<std::filesystem::path>& roaming, std::string_view id) {
    core::log::info(kTarget, "Loading template: {}", id);
    if (!names_a_path(id)) {
        if (auto dir = custom_dir(roaming)) {
            if (auto found = from_folder(*dir, id, "Checking for custom template at:", "Loaded custom template '{}' from {}",
                                         "Using custom template for '{}'", "No custom template '{}' found: {}"))
                return std::move(*found);
        }
        // Reached when there is no custom source or it has no file for the id.
        if (auto dir = resource_templates_dir()) {
            if (auto found =
                    from_folder(*dir, id, "Checking for bundled template at:", "Loaded bundled template '{}' from {}",
                                "Using bundled template for '{}'", "No bundled template '{}' found: {}"))
                return std::move(*found);
        }
    }
    // Built-ins are checked last and also for path-like ids; their JSON goes through the same
    // validation as files.
    for (const auto& builtin : builtin_templates()) {
        if (builtin.id != id) continue;
        core::log::debug(kTarget, "Using built-in template for '{}'", id);
        return validate_template(builtin.json);
    }
    // The not-found message lists every available id, which scans both folders again.
    return core::fail(fmt::format("Template '{}' not found. Available templates: {}", id,
                                  fmt::join(list_template_ids(roaming), ", ")),
                      core::ErrorKind::NotFound);
}

std::vector<std::string> list_template_ids(const core::Result<std::filesystem::path>& roaming) {
    std::vector<std::string> ids;
    for (const auto& builtin : builtin_templates()) ids.emplace_back(builtin.id);
    {
        // The shared lock is held for the whole bundled scan, so a concurrent
        // set_resource_templates_dir waits until the scan ends.
        std::shared_lock lock(resource_lock());
        if (resource_slot()) add_folder_ids(*resource_slot(), ids, "Failed to read bundled templates directory: {}");
    }
    if (auto dir = custom_dir(roaming)) add_folder_ids(*dir, ids, "Failed to read custom templates directory: {}");
    // The sort orders ids by bytes, so the result does not show which source each id came from.
    std::ranges::sort(ids);
    return ids;
}

std::vector<TemplateInfo> list_templates(const core::Result<std::filesystem::path>& roaming) {
    std::vector<TemplateInfo> infos;
    for (const auto& id : list_template_ids(roaming)) {
        // Each id is loaded in full, so its name and description come from the source that wins in
        // get_template.
        auto tmpl = get_template(roaming, id);
        if (!tmpl) {
            core::log::warn(kTarget, "Failed to load template '{}': {}", id, tmpl.error().message);
            continue;
        }
        infos.push_back({id, tmpl->name, tmpl->description});
    }
    return infos;
}

}  // namespace velmaris::templates

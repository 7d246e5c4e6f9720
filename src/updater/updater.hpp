// The updater: the channel preference, the manifest it selects, the check
// and the download-and-install of a signed package.
//
// Install on this platform: the package (a gzip tar of the install folder's
// contents) is streamed into a staging file beside the install folder, so
// every later step is a rename on one file system; its signature is checked
// with the configured public key before anything is unpacked; it is unpacked
// into "<install>.new"; then "<install>" becomes "<install>.old" and
// "<install>.new" becomes "<install>". The old version stays in ".old" until
// the new one starts (remove_previous_version). Nothing downloaded runs
// before its signature was checked.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "records/command_results.hpp"

namespace velmaris::updater {

struct UpdateProgress {
    std::string event;  // "Started", "Progress", "Finished"
    std::optional<std::uint64_t> content_length;
    std::optional<std::uint64_t> chunk_length;
    std::optional<std::uint64_t> downloaded;
};

struct UpdaterConfig {
    std::string manifest_base;       // the release bucket; the channel's path is appended
    std::string public_key;          // base64 of the minisign public-key file
    std::string current_version;     // the running program's
    std::filesystem::path install_dir;  // the folder the program runs from
    std::chrono::milliseconds check_timeout{std::chrono::seconds(30)};
};

// "rc" only for a stored "rc" exactly; anything else (no row, other text, a
// database error) is "stable".
std::string read_update_channel(const database::sql::Pool& pool);
// base + "releases/latest-rc.json" for "rc", else base + "releases/latest.json"
// (one "/" between them).
std::string manifest_url(std::string_view base, std::string_view channel);

// Errors: "Invalid channel: {}. Must be 'stable' or 'rc'.", "Failed to persist update channel: {}".
core::Status set_update_channel(const database::sql::Pool& pool, const std::string& channel);

// Errors: "Invalid endpoint URL: {}", "Update check failed: {}".
core::Result<records::UpdateInfo> check_for_update(const database::sql::Pool& pool, const UpdaterConfig& config);

// Errors before the download as their own texts ("No update available", …);
// download, signature and install errors as "Download and install failed: {}".
core::Status download_and_install_update(const database::sql::Pool& pool, const UpdaterConfig& config,
                                         const std::function<void(const UpdateProgress&)>& emit);

// Removes "<install>.old" when an update set it aside (it carries our mark;
// a folder of that name of anyone else's is left alone). Called once the new
// version runs.
void remove_previous_version(const std::filesystem::path& install_dir);

// The folder of the running executable.
std::filesystem::path running_install_dir();

}  // namespace velmaris::updater

VEL_DESCRIBE_RECORD(velmaris::updater::UpdateProgress, "UpdateProgress", required("event", &S::event),
                    optional("content_length", &S::content_length), optional("chunk_length", &S::chunk_length),
                    optional("downloaded", &S::downloaded));

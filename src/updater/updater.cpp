/*
 * Implements the update flow: the stored channel picks a manifest URL, find_update fetches and
 * parses it and keeps the offer only when newer than the running version, and
 * download_and_install_update streams the package to a staging file, verifies it, unpacks it into
 * "<install>.new" and swaps folders by rename. HTTP requests run through
 * core::runtime().submit_blocking and are awaited with get(), so these functions block their
 * caller. The staging file is removed after every download attempt, and "<install>.old" is deleted
 * only when it carries the mark install writes.
 */
#include "updater/updater.hpp"

#include <strings.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "api/companion.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/uuid.hpp"
#include "database/repositories/user_preferences.hpp"
#include "net/http_client.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/package_unpack.hpp"

namespace velmaris::updater {
namespace fs = std::filesystem;
namespace {
using database::repositories::UserPreferencesRepository;

constexpr std::string_view kTarget = "app_lib::updater";
constexpr std::string_view kChannelKey = "update_channel";
constexpr std::string_view kPreviousVersionMark = ".velmaris-previous-version";

bool absolute_url(std::string_view url) {
    const auto scheme = url.find("://");
    return scheme != std::string_view::npos && scheme > 0 && url.size() > scheme + 3 &&
           !net::host_and_port(url).empty();
}

// What the manifest offers, when it is newer than the running version.
core::Result<std::optional<ManifestOffer>> find_update(const std::string& url, const UpdaterConfig& config) {
    if (!absolute_url(url)) return core::fail("Invalid endpoint URL: " + url);
    net::HttpClient client({.connect_timeout = config.check_timeout, .total_timeout = config.check_timeout});
    auto response =
        core::runtime().submit_blocking([&] { return client.send({.url = url, .headers = {{"Accept", "application/json"}}}); }).get();
    if (!response) return core::fail("Update check failed: " + response.error().message);
    if (!response->ok())
        return core::fail("Update check failed: the manifest request answered " + api::status_text(response->status));
    auto offer = parse_manifest(response->body);
    if (!offer) return core::fail("Update check failed: " + offer.error().message);
    const auto order = compare_versions(offer->version, config.current_version);
    if (!order) return core::fail("Update check failed: the running version is not a version: " + config.current_version);
    // An offer equal to or older than the running version is no update, returned as an empty
    // optional rather than an error.
    if (*order <= 0) return std::optional<ManifestOffer>();
    return std::optional<ManifestOffer>(std::move(*offer));
}

// A file that cannot be opened yields an empty string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string rename_error(const std::error_code& ec) {
    return fmt::format("{} (os error {})", ec.message(), ec.value());
}

// Streams the package into `staging`, one progress event per chunk.
core::Status download(const ManifestOffer& offer, const fs::path& staging,
                      const std::function<void(const UpdateProgress&)>& emit) {
    // Truncates any earlier file at the path; permissions are narrowed to 0600 right after
    // creation.
    std::ofstream out(staging, std::ios::binary | std::ios::trunc);
    if (!out) return core::fail(fmt::format("cannot create {}: {}", staging.string(), std::strerror(errno)));
    fs::permissions(staging, fs::perms(0600));
    std::optional<std::uint64_t> announced;
    std::optional<std::uint64_t> recorded;
    std::uint64_t downloaded = 0;
    net::Request request{.url = offer.url};
    // Content-Length counts only when the whole value parses as a number; a malformed one leaves
    // the total unknown instead of failing the download.
    request.on_headers = [&](long, const std::vector<net::Header>& headers) {
        for (const auto& h : headers) {
            if (h.name.size() != 14 || strncasecmp(h.name.c_str(), "Content-Length", 14) != 0) continue;
            try {
                std::size_t used = 0;
                const auto value = std::stoull(h.value, &used);
                if (used == h.value.size()) announced = value;
            } catch (...) {
            }
        }
    };
    request.on_body = [&](std::string_view chunk) {
        // The first chunk emits "Started" and freezes the announced length in recorded, so every
        // "Progress" event reports that same total.
        if (!recorded) {
            recorded = announced;
            emit({"Started", announced, std::nullopt, std::nullopt});
        }
        downloaded += chunk.size();
        emit({"Progress", recorded, chunk.size(), downloaded});
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        return static_cast<bool>(out);
    };
    net::HttpClient client({.connect_timeout = std::chrono::seconds(30), .stall_time = std::chrono::seconds(60),
                            .max_body_bytes = 1u << 20});
    auto response = core::runtime().submit_blocking([&] { return client.send(request); }).get();
    // Closing flushes before out is tested below, so a failed final write is still caught.
    out.close();
    if (!response) return core::fail(response.error().message);
    if (!response->ok()) return core::fail("Download request failed with status: " + api::status_text(response->status));
    if (!out) return core::fail("cannot write the downloaded package");
    core::log::info(kTarget, "Update download complete, ready to install");
    return core::ok();
}

// Verifies, unpacks beside the install folder and swaps the folders by rename.
core::Status install(const fs::path& staging, const ManifestOffer& offer, const UpdaterConfig& config) {
    // The downloaded bytes are verified before anything is unpacked.
    VEL_TRY_STATUS(verify_minisign(read_file(staging), offer.signature, config.public_key));
    const auto install_dir = config.install_dir;
    const fs::path fresh = install_dir.string() + ".new";
    const fs::path old = install_dir.string() + ".old";
    std::error_code ec;
    // A ".new" left by an earlier failed attempt is cleared, since unpack_package refuses an
    // existing destination.
    fs::remove_all(fresh, ec);
    if (auto unpacked = unpack_package(staging, fresh); !unpacked) {
        fs::remove_all(fresh, ec);
        return unpacked;
    }
    // Clears a marked ".old" from an earlier update so the rename has a free name; an unmarked one
    // stays and stops the install.
    remove_previous_version(install_dir);
    if (fs::exists(fs::symlink_status(old))) {
        fs::remove_all(fresh, ec);
        return core::fail(old.string() + " already exists and was not left by an update");
    }
    // If the second rename fails, this first one is undone so install_dir still holds the running
    // version.
    fs::rename(install_dir, old, ec);
    if (ec) {
        fs::remove_all(fresh, ec);
        return core::fail(rename_error(ec));
    }
    fs::rename(fresh, install_dir, ec);
    if (ec) {
        const auto failure = rename_error(ec);
        std::error_code back;
        fs::rename(old, install_dir, back);  // the running version stays in place
        fs::remove_all(fresh, back);
        return core::fail(failure);
    }
    // Marks the folder as ours, so that only a folder an update set aside is ever removed.
    (void)core::write_file_atomically(old / kPreviousVersionMark, "");
    return core::ok();
}

}  // namespace

std::string read_update_channel(const database::sql::Pool& pool) {
    auto stored = UserPreferencesRepository::get(pool, kChannelKey);
    return stored && *stored && **stored == "rc" ? "rc" : "stable";
}

std::string manifest_url(std::string_view base, std::string_view channel) {
    std::string url(base);
    if (url.empty() || url.back() != '/') url += '/';
    url += channel == "rc" ? "releases/latest-rc.json" : "releases/latest.json";
    return url;
}

core::Status set_update_channel(const database::sql::Pool& pool, const std::string& channel) {
    // The value is checked before anything is stored, and an invalid one is reported as
    // InvalidInput.
    if (channel != "stable" && channel != "rc")
        return core::fail(fmt::format("Invalid channel: {}. Must be 'stable' or 'rc'.", channel),
                          core::ErrorKind::InvalidInput);
    if (auto stored = UserPreferencesRepository::set(pool, kChannelKey, channel); !stored)
        return core::fail("Failed to persist update channel: " + stored.error().text());
    core::log::info(kTarget, "Update channel set to: {}", channel);
    return core::ok();
}

core::Result<records::UpdateInfo> check_for_update(const database::sql::Pool& pool, const UpdaterConfig& config) {
    // The channel is read on each call, so a change applies to the next check.
    const auto channel = read_update_channel(pool);
    const auto url = manifest_url(config.manifest_base, channel);
    core::log::info(kTarget, "Checking for updates on channel '{}' -> {}", channel, url);
    auto offer = VEL_TRY(find_update(url, config));
    if (!offer) {
        core::log::info(kTarget, "No update available");
        return records::UpdateInfo{false, std::nullopt, config.current_version};
    }
    core::log::info(kTarget, "Update available: v{}", offer->version);
    return records::UpdateInfo{true, offer->version, config.current_version};
}

core::Status download_and_install_update(const database::sql::Pool& pool, const UpdaterConfig& config,
                                         const std::function<void(const UpdateProgress&)>& emit) {
    const auto channel = read_update_channel(pool);
    const auto url = manifest_url(config.manifest_base, channel);
    core::log::info(kTarget, "Downloading update from channel '{}' -> {}", channel, url);
    // The manifest is fetched again rather than reused from an earlier check, so the offer
    // reflects what the channel serves now.
    auto offer = VEL_TRY(find_update(url, config));
    if (!offer) return core::fail("No update available");

    // Beside the install folder, so the package never leaves its file system.
    const auto staging =
        config.install_dir.parent_path() / fmt::format(".velmaris-update-{}.tar.gz", core::new_uuid_v4());
    auto done = download(*offer, staging, emit);
    // Install runs only after a complete download; either failure lands in done.
    if (done) done = install(staging, *offer, config);
    std::error_code ec;
    fs::remove(staging, ec);  // the downloaded bytes never outlive the call
    if (!done) {
        core::log::error(kTarget, "Download and install failed: {}", done.error().message);
        return core::fail("Download and install failed: " + done.error().message);
    }
    // "Finished" is emitted only after install succeeded.
    emit({"Finished", std::nullopt, std::nullopt, std::nullopt});
    core::log::info(kTarget, "Update downloaded and installed successfully");
    return core::ok();
}

void remove_previous_version(const fs::path& install_dir) {
    const fs::path old = install_dir.string() + ".old";
    std::error_code ec;
    // symlink_status keeps the check from following a link; only a regular mark file lets the
    // folder be removed, and errors are ignored.
    if (fs::is_regular_file(fs::symlink_status(old / kPreviousVersionMark, ec))) fs::remove_all(old, ec);
}

fs::path running_install_dir() {
    std::error_code ec;
    // Linux keeps /proc/self/exe as a link to the running executable; on error read_symlink gives
    // an empty path, whose parent is empty too.
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

}  // namespace velmaris::updater

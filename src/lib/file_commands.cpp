/*
 * Implements the transcript save and the audio read behind two commands. Both are confined to a
 * FileReach: the recordings folder or a path the user picked. reach_of takes both from the app at
 * call time. The helpers resolve paths to canonical form and compare them component by component.
 * The read_audio_file command defers its reply and runs read_audio_file_bytes on the blocking
 * pool.
 */
#include "lib/file_commands.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fmt/format.h>

#include "audio/recording_folders.hpp"
#include "audio/recording_preferences.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/unicode.hpp"
#include "framework/app.hpp"

namespace velmaris::shell {
namespace {

constexpr std::string_view kTarget = "app_lib";

namespace fs = std::filesystem;

// These are compared against the lower-cased extension, so ".MP3" matches ".mp3".
constexpr std::array<std::string_view, 11> kAudioExtensions = {".mp4", ".m4a", ".mp3", ".wav", ".ogg", ".oga",
                                                                ".opus", ".flac", ".aac", ".webm", ".weba"};

// Compares whole path components, not characters. "/a/rec" is not a prefix of "/a/recordings/x"
// because "rec" differs from "recordings". A path equal to the folder counts as inside.
bool lies_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

// The canonical recordings folder, when it exists.
std::optional<fs::path> canonical_folder(const FileReach& reach) {
    std::error_code ec;
    auto folder = fs::canonical(reach.recordings_folder, ec);
    if (ec) return std::nullopt;
    return folder;
}

// There are two ways in: the exact file was picked, or its canonical parent lies in the canonical
// recordings folder. The folder is resolved afresh on each call, and a folder that does not exist
// lets nothing through.
bool reachable(const FileReach& reach, const fs::path& canonical_parent, const fs::path& exact) {
    if (reach.picked && reach.picked->contains(exact)) return true;
    const auto folder = canonical_folder(reach);
    return folder && lies_inside(canonical_parent, *folder);
}

// The nearest ancestor of `path` (itself included) that exists, resolved.
std::optional<fs::path> nearest_existing(fs::path path) {
    std::error_code ec;
    path = fs::absolute(path, ec);
    if (ec) return std::nullopt;
    while (true) {
        // symlink_status counts a dangling link as existing. canonical then fails on it, which
        // gives none.
        if (fs::exists(fs::symlink_status(path, ec))) {
            auto resolved = fs::canonical(path, ec);
            if (ec) return std::nullopt;
            return resolved;
        }
        // Climbing reached the root without finding anything that exists.
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

bool is_audio_name(const fs::path& path) {
    // A name with no extension gives an empty string, which matches no entry.
    const auto extension = core::unicode::to_lower(path.extension().string());
    return std::ranges::find(kAudioExtensions, extension) != kAudioExtensions.end();
}

FileReach reach_of(framework::App& app) {
    return {audio::current_recordings_folder(app), framework::PickedPaths::of(app).get()};
}

}  // namespace

// Validates the name, checks the reach, creates missing folders, checks the reach again on the
// resolved parent, and only then writes.
core::Status save_transcript_file(const FileReach& reach, const std::string& file_path, const std::string& content) {
    core::log::info(kTarget, "Saving transcript to: {}", file_path);
    const fs::path path(file_path);
    const auto name = path.filename();
    // A path ending in "/", ".", ".." or with no name at all has nothing to write to.
    if (name.empty() || name == "." || name == "..") return core::fail("Invalid file path: no filename");
    const auto parent = path.parent_path();
    std::error_code ec;
    // A bare file name has the empty path as its folder, which does not resolve.
    if (parent.empty())
        return core::fail("Invalid transcript path: " +
                          std::make_error_code(std::errc::no_such_file_or_directory).message());

    // Judged before anything is created: no folder appears outside the reach.
    const auto picked_exact = framework::canonical_in_folder(path);
    const bool picked = picked_exact && reach.picked && reach.picked->contains(*picked_exact);
    if (!picked) {
        // The check uses the nearest folder that already exists. For example,
        // "/elsewhere/new/t.txt" is refused before "/elsewhere/new" can be created.
        const auto existing = nearest_existing(parent);
        const auto folder = canonical_folder(reach);
        if (!existing || !folder || !lies_inside(*existing, *folder))
            return core::fail("Transcript path outside allowed directory");
    }
    if (!fs::exists(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec) return core::fail("Failed to create directory: " + ec.message());
    }
    // Resolving again after creation catches links among the new or existing folders, so the write
    // target is judged on the real location.
    const auto canonical_parent = fs::canonical(parent, ec);
    if (ec) return core::fail("Invalid transcript path: " + ec.message());
    // The second check applies the same rule to the resolved parent and the exact file.
    if (!reachable(reach, canonical_parent, canonical_parent / name))
        return core::fail("Transcript path outside allowed directory");

    // Renamed over the target: a symbolic link there is replaced, never followed.
    if (auto written = core::write_file_atomically(canonical_parent / name, content, 0644); !written)
        return core::fail("Failed to write transcript: " + written.error().message);
    core::log::info(kTarget, "Transcript saved successfully");
    return core::ok();
}

// Canonicalising first means the extension check applies to the real file. A link named "clip.mp3"
// that points to "notes.txt" is refused as not audio. The file must already exist, or canonical
// fails.
core::Result<std::vector<std::uint8_t>> read_audio_file_bytes(const FileReach& reach, const std::string& file_path) {
    std::error_code ec;
    const auto canonical = fs::canonical(fs::path(file_path), ec);
    if (ec) return core::fail("Invalid audio file path: " + ec.message());
    if (!reachable(reach, canonical.parent_path(), canonical))
        return core::fail("Audio file path outside allowed directory");
    if (!is_audio_name(canonical))
        return core::fail(fmt::format("Not an audio file: {}", canonical.filename().string()));
    // Directories and devices are refused here, before their size is read.
    const auto status = fs::status(canonical, ec);
    if (ec) return core::fail("Failed to read audio file metadata: " + ec.message());
    if (!fs::is_regular_file(status)) return core::fail("Failed to read audio file: not a regular file");
    const auto size = fs::file_size(canonical, ec);
    if (ec) return core::fail("Failed to read audio file metadata: " + ec.message());
    // The cap is 64 MiB. A larger file fails with its size and the cap in the message, and nothing
    // is read.
    if (size > kMaxAudioFileBytes)
        return core::fail(fmt::format("Audio file too large ({} bytes, max {})", size, kMaxAudioFileBytes));
    std::ifstream in(canonical, std::ios::binary);
    // The buffer is sized from the earlier size check. A read that returns fewer bytes fails
    // instead of returning a short buffer.
    std::vector<std::uint8_t> bytes(size);
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return core::fail("Failed to read audio file: " + std::string(std::strerror(errno)));
    return bytes;
}

core::Status attach_file_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("save_transcript", [](framework::Invocation& inv) -> core::Status {
        // A missing or non-string argument ends the command with that error before anything is
        // written.
        auto file_path = VEL_TRY(inv.arg<std::string>("filePath"));
        auto content = VEL_TRY(inv.arg<std::string>("content"));
        return save_transcript_file(reach_of(inv.app()), file_path, content);
    }));
    VEL_TRY_STATUS(registry.attach("read_audio_file", [](framework::Invocation& inv) -> core::Result<core::Json> {
        auto file_path = VEL_TRY(inv.arg<std::string>("filePath"));
        // A large file must not hold the window: read and answer off the main thread.
        auto reply = inv.defer_reply();
        // When no deferred reply could be made, the command answers null at once and does no read.
        if (!reply) return core::Json(nullptr);
        // The reach and the path are captured by value, so the worker does not depend on the
        // invocation after it returns.
        core::runtime().spawn_blocking([reply, reach = reach_of(inv.app()), file_path = std::move(file_path)] {
            auto bytes = read_audio_file_bytes(reach, file_path);
            if (bytes) reply->resolve(core::Json::binary(std::move(*bytes)));
            else reply->reject(bytes.error().message);
        });
        // The bytes or the error reach the page through the deferred reply, not through this
        // return value.
        return core::Json(nullptr);
    }));
    return core::ok();
}

}  // namespace velmaris::shell

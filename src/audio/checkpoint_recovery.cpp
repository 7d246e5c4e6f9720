/*
 * Rebuilds a recording's audio from the numbered checkpoint files in its checkpoints folder.
 * find_checkpoints keys the accepted files by number, so the std::map yields them in ascending
 * order. recover_checkpoints joins any existing audio file and then those checkpoints, moves the
 * result over the audio file and deletes the folder; recover_checkpoints_if_any scans first and
 * touches nothing when the scan is empty.
 */
#include "audio/checkpoint_recovery.hpp"

#include <algorithm>
#include <charconv>
#include <map>

#include "audio/incremental_saver.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::checkpoint_recovery";

namespace fs = std::filesystem;

// The number of "audio_chunk_NNN.mp4", or none for any other name.
std::optional<std::uint32_t> checkpoint_number(const std::string& name) {
    constexpr std::string_view prefix = "audio_chunk_";
    constexpr std::string_view suffix = ".mp4";
    // At least three characters must sit between prefix and suffix.
    if (name.size() < prefix.size() + 3 + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return std::nullopt;
    const auto digits = std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    std::uint32_t number = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole digit run must parse; a sign, a letter or a value past the uint32 range gives
    // none.
    if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) return std::nullopt;
    // A name that parses but differs from the exact name checkpoint_file_name gives for that
    // number is rejected.
    if (checkpoint_file_name(number) != name) return std::nullopt;
    return number;
}

// The checkpoints of a meeting folder by their numbers.
std::map<std::uint32_t, fs::path> find_checkpoints(const fs::path& checkpoints_dir) {
    std::map<std::uint32_t, fs::path> found;
    std::error_code ec;
    // A missing or unreadable folder sets ec, so the loop never runs and the result is empty.
    for (fs::directory_iterator it(checkpoints_dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (auto number = checkpoint_number(it->path().filename().string())) found.emplace(*number, it->path());
    }
    return found;
}

}  // namespace

core::Result<fs::path> recover_checkpoints(const fs::path& meeting_folder) {
    const auto checkpoints_dir = meeting_folder / kCheckpointsFolder;
    const auto found = find_checkpoints(checkpoints_dir);
    if (found.empty()) return core::fail("No audio checkpoints to recover in " + meeting_folder.string());

    const auto output = meeting_folder / kAudioFileName;
    // Joining into a separate file and renaming only after the join succeeds leaves the old audio
    // file intact when the join fails.
    const auto joined = checkpoints_dir / ".recovered.mp4";
    std::vector<fs::path> parts;
    std::error_code ec;
    if (fs::is_regular_file(output, ec)) parts.push_back(output);
    for (const auto& [number, path] : found) parts.push_back(path);
    core::log::info(kTarget, "Recovering {} checkpoints into {}", found.size(), output.string());
    VEL_TRY_STATUS(join_checkpoints(parts, checkpoints_dir / kConcatListName, joined));
    fs::rename(joined, output, ec);
    if (ec) return core::fail("Failed to move recovered audio into place: " + ec.message());
    fs::remove_all(checkpoints_dir, ec);
    if (ec) core::log::warn(kTarget, "Failed to clean up checkpoints directory: {}", ec.message());
    return output;
}

core::Result<std::optional<fs::path>> recover_checkpoints_if_any(const fs::path& meeting_folder) {
    if (find_checkpoints(meeting_folder / kCheckpointsFolder).empty()) return std::optional<fs::path>();
    return std::optional<fs::path>(VEL_TRY(recover_checkpoints(meeting_folder)));
}

}  // namespace velmaris::audio

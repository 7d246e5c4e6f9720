/*
 * Picks the default recordings folder, makes titles safe to use as folder names, and creates a
 * uniquely named folder for each meeting. It also logs the recording preferences and makes sure
 * their folder exists. A meeting folder name joins the sanitized title, cut on a code-point
 * boundary, with a UTC minute stamp and a counter. It relies on create_directory failing for an
 * existing folder, so one recording never reuses another's folder.
 */
#include "audio/recording_folders.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/unicode.hpp"

namespace velmaris::audio {

std::filesystem::path get_default_recordings_folder(const core::Paths& paths) {
    constexpr const char* kFolder = "Velmaris-Recordings";
    if (auto music = paths.music_dir()) return *music / kFolder;
    if (auto documents = paths.document_dir()) return *documents / kFolder;
    std::error_code ec;
    // If current_path fails, it returns an empty path, and the result is the relative path
    // "Velmaris-Recordings".
    return std::filesystem::current_path(ec) / kFolder;
}

std::string sanitize_folder_name(std::string_view title) {
    std::string out;
    out.reserve(title.size());
    for (std::size_t offset = 0; offset < title.size();) {
        const auto start = offset;
        const char32_t c = core::unicode::next_code_point(title, offset);
        // Tested per code point, so multi-byte characters pass through byte for byte; each unsafe
        // code point becomes a single "_", for example "a:b/c" becomes "a_b_c".
        const bool unsafe = c == U'"' || c == U'*' || c == U'/' || c == U':' || c == U'<' || c == U'>' ||
                            c == U'?' || c == U'\\' || c == U'|' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
        if (unsafe) out += '_';
        else out.append(title.substr(start, offset - start));
    }
    // Trimming comes after replacement, so a title made only of spaces becomes empty and the
    // folder name is just the suffix.
    return std::string(core::unicode::trim(out));
}

namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_folders";

// The longest prefix of `text` of at most `limit` bytes that ends on a character boundary.
std::string_view cut_to_bytes(std::string_view text, std::size_t limit) {
    std::size_t end = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t next = offset;
        core::unicode::next_code_point(text, next);
        // Stops before a character that would cross the limit: "aé" (3 bytes) cut to 2 bytes gives
        // "a".
        if (next > limit) break;
        end = offset = next;
    }
    return text.substr(0, end);
}

constexpr std::string_view kPreferencesTarget = "app_lib::audio::recording_preferences";

// A path as a string literal: in double quotes, quotes and backslashes escaped.
std::string quoted(const std::filesystem::path& path) {
    std::string out = "\"";
    for (char c : path.string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

core::Result<std::filesystem::path> create_meeting_folder(const std::filesystem::path& base,
                                                          std::string_view meeting_name,
                                                          std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    // Converted with gmtime_r, so the stamp is in UTC and does not follow the local time zone.
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M", &utc);
    const auto title = sanitize_folder_name(meeting_name);

    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    if (ec) return core::fail(ec.message());
    for (unsigned attempt = 1;; ++attempt) {
        // With a four-digit year the stamp is 16 characters long. The first attempt's suffix
        // "_<stamp>" is then 17 bytes, leaving 83 bytes for the title, and the third attempt adds
        // "-3" for 19 bytes.
        const auto suffix = fmt::format("_{}{}", stamp, attempt == 1 ? std::string() : fmt::format("-{}", attempt));
        // The title's byte budget shrinks as the counter grows, so the whole name stays within
        // kMaxMeetingFolderNameBytes.
        const auto name = std::string(cut_to_bytes(title, kMaxMeetingFolderNameBytes - suffix.size())) + suffix;
        const auto folder = base / name;
        // Made exclusively: a folder that exists belongs to another recording.
        if (!std::filesystem::create_directory(folder, ec)) {
            if (ec) return core::fail(ec.message());
            continue;
        }
        std::filesystem::create_directory(folder / ".checkpoints", ec);
        if (ec) return core::fail(ec.message());
        core::log::info(kTarget, "Created meeting folder: {}", folder.string());
        return folder;
    }
}

core::Status ensure_recordings_directory(const std::filesystem::path& folder) {
    std::error_code ec;
    // Something already at the path is accepted as is; a failed exists check counts as missing and
    // leads to a creation attempt.
    if (std::filesystem::exists(folder, ec)) return core::ok();
    std::filesystem::create_directories(folder, ec);
    if (ec) return core::fail(ec.message());
    core::log::info(kPreferencesTarget, "Created recordings directory: {}", quoted(folder));
    return core::ok();
}

core::Status save_recording_preferences(const RecordingPreferences& preferences) {
    core::log::info(kPreferencesTarget, "Saving recording preferences: save_folder={}, auto_save={}, format={}",
                    quoted(preferences.save_folder), preferences.auto_save, preferences.file_format);
    return ensure_recordings_directory(preferences.save_folder);
}

RecordingPreferences load_recording_preferences(const std::filesystem::path& recordings_folder) {
    RecordingPreferences preferences;
    preferences.save_folder = recordings_folder;
    core::log::info(kPreferencesTarget, "Loaded recording preferences: save_folder={}, auto_save={}, format={}",
                    quoted(preferences.save_folder), preferences.auto_save, preferences.file_format);
    return preferences;
}

}  // namespace velmaris::audio

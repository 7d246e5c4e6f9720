// Opening a meeting's recording folder (found again by its name when the
// stored path is lost, and the path repaired) and opening links with the
// desktop's default handler. Both go through the application's opener, which
// starts programs by argument vector, never through a shell.
#include <ctime>

#include "api/api_support.hpp"
#include "api/commands.hpp"
#include "audio/recording_folders.hpp"
#include "audio/recording_preferences.hpp"
#include "core/log.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/row_record.hpp"
#include "framework/app.hpp"

namespace velmaris::api {
namespace {
namespace fs = std::filesystem;
using database::repositories::MeetingRecord;
using database::repositories::MeetingsRepository;
using framework::Invocation;

// The creation time is formatted in UTC to the minute as "YYYY-MM-DD_HH-MM", so the stamp does not
// depend on the local time zone. The 32-byte buffer holds its 16 characters.
std::string stamp_of(const database::DateTimeUtc& created) {
    const std::time_t seconds = created.unix_seconds();
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M", &utc);
    return text;
}

// The error_code overload gives false instead of throwing for a missing path or one that cannot be
// read.
bool is_existing_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The folder by its exact name first, then the first directory (in listing
// order, links not followed) whose name ends with "_<stamp>".
std::optional<std::string> find_meeting_folder(const fs::path& recordings, std::string_view title,
                                               const database::DateTimeUtc& created) {
    // A missing recordings root, or one whose existence check fails, simply yields nothing.
    std::error_code ec;
    if (!fs::exists(recordings, ec)) return std::nullopt;
    const auto stamp = stamp_of(created);
    // The exact name is rebuilt the same way a folder name is made: the sanitised title, "_" and
    // the stamp.
    const auto exact = recordings / (audio::sanitize_folder_name(title) + "_" + stamp);
    if (is_existing_directory(exact)) {
        core::log::info(kTarget, "Found meeting folder by exact match: {}", exact.string());
        return exact.string();
    }
    // Matching the suffix alone finds a folder whose title part no longer equals the current
    // sanitised title. When two folders share the same minute, the first one in listing order
    // wins.
    const auto suffix = "_" + stamp;
    fs::directory_iterator it(recordings, ec);
    // increment(ec) never throws, and any iteration error ends the scan quietly.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        // symlink_status is used so that a link pointing at a directory is skipped, not followed.
        const auto type = it->symlink_status(type_error).type();
        if (type_error || type != fs::file_type::directory) continue;
        const auto name = it->path().filename().string();
        if (name.ends_with(suffix)) {
            const auto found = (recordings / name).string();
            core::log::info(kTarget, "Found meeting folder by timestamp suffix match: {}", found);
            return found;
        }
    }
    return std::nullopt;
}

core::Status open_folder(Invocation& inv, const fs::path& folder) {
    if (auto opened = inv.app().opener().open_path(folder); !opened)
        return core::fail(opened.error().prefixed("Failed to open folder: "));
    return core::ok();
}

core::Status open_meeting_folder(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "open_meeting_folder called for meeting_id: {}", meeting_id);
    // The column list must stay in step with what decode_row<MeetingRecord> reads.
    auto row = pool.fetch_optional(
        "SELECT id, title, created_at, updated_at, folder_path, folder_id, tags, title_user_set, template_id, "
        "is_private, transcription_mode FROM meetings WHERE id = ?",
        meeting_id);
    if (!row) return core::fail(db_error("Database error: ", row.error()));
    if (!*row) {
        core::log::warn(kTarget, "Meeting not found: {}", meeting_id);
        return core::fail("Meeting not found");
    }
    auto meeting = database::repositories::decode_row<MeetingRecord>(**row);
    if (!meeting) return core::fail(db_error("Database error: ", meeting.error()));

    // Only a directory is opened: a stored path that names a file is searched for again.
    if (meeting->folder_path) {
        if (is_existing_directory(*meeting->folder_path)) {
            core::log::info(kTarget, "Opening meeting folder from DB: {}", *meeting->folder_path);
            return open_folder(inv, *meeting->folder_path);
        }
        // A stored path that is missing or no longer a directory falls through to the scan below.
        core::log::warn(kTarget, "Stored folder_path does not exist: {}", *meeting->folder_path);
    }
    core::log::info(kTarget, "Attempting fallback scan for meeting {} folder", meeting_id);
    std::optional<std::string> found;
    // The recordings folders are searched in the order given, and the first match stops the
    // search.
    for (const auto& recordings : audio::recordings_folders(inv.app())) {
        found = find_meeting_folder(recordings, meeting->title, meeting->created_at);
        if (found) break;
    }
    if (!found) {
        core::log::warn(kTarget, "No recording folder found for meeting {}", meeting_id);
        return core::fail("Recording folder not found for this meeting");
    }
    // The path is repaired before the folder is opened, so it stays saved even if opening fails. A
    // failed repair is only logged and does not stop the open.
    if (auto healed = MeetingsRepository::update_folder_path(pool, meeting_id, *found); healed)
        core::log::info(kTarget, "Self-healed folder_path in DB for meeting {}", meeting_id);
    else
        core::log::warn(kTarget, "Failed to self-heal folder_path in DB: {}", healed.error().text());
    VEL_TRY_STATUS(open_folder(inv, *found));
    core::log::info(kTarget, "Successfully opened folder via fallback: {}", *found);
    return core::ok();
}

// The scheme of an absolute URI ("https" of "https://…"), lower-cased.
std::optional<std::string> uri_scheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return std::nullopt;
        // letter && c <= 'Z' holds only for upper-case ASCII letters, which are shifted to lower
        // case; every other character is kept as it is.
        scheme += static_cast<char>(letter && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

core::Status open_external_url(Invocation& inv) {
    const auto url = VEL_TRY(inv.arg<std::string>("url"));
    // Links come from model-written and synced text: only web and mail links
    // open, never files, desktop entries or other registered handlers.
    const auto scheme = uri_scheme(url);
    // Because the scheme is compared lower-cased, "MailTo:" passes, while "file:" or a bare path
    // is refused before the opener is called.
    if (!scheme || (*scheme != "http" && *scheme != "https" && *scheme != "mailto"))
        return core::fail("Failed to open URL: unsupported scheme");
    if (auto opened = inv.app().opener().open_url(url); !opened)
        return core::fail(opened.error().prefixed("Failed to open URL: "));
    return core::ok();
}

}  // namespace

core::Status attach_link_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("open_meeting_folder", open_meeting_folder));
    VEL_TRY_STATUS(registry.attach("open_external_url", open_external_url));
    return core::ok();
}

}  // namespace velmaris::api

/*
 * Keeps the telemetry settings file and the process-wide copy of its contents. The file path comes
 * from a slot set at start-up. Loading reads the file with raw POSIX calls and parses it; when
 * that fails, it falls back to a fresh installation that is saved back at once. Saving creates an
 * owner-only folder and writes the file atomically with mode 0600. telemetry_settings() loads on
 * first use, and every later change goes through its lock. rfc3339_utc formats times in UTC with
 * trimmed fractions.
 */
#include "telemetry/consent.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "core/log.hpp"
#include "core/uuid.hpp"
#include "core/files.hpp"
#include "database/models.hpp"
#include "telemetry/file_paths.hpp"

namespace velmaris::telemetry {
namespace {

namespace fs = std::filesystem;
constexpr const char* kLogTarget = "app_lib::telemetry::consent";

// A function-local static, created on the first call under the language's thread-safe
// initialization.
FilePathSlot& settings_slot() {
    static FilePathSlot slot(kSettingsFileName);
    return slot;
}

core::Result<std::string> read_whole_file(const fs::path& file) {
    // O_CLOEXEC keeps the descriptor out of any child program started by exec.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::fail(std::strerror(errno));
    std::string text;
    char buffer[8192];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // errno is saved before close, which may overwrite it.
            const int error = errno;
            ::close(fd);
            return core::fail(std::strerror(error));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The folder is the application-data folder or its fallback: private to the user.
core::Status create_settings_folder(const fs::path& folder) {
    std::error_code ec;
    // A file with no parent folder gives an empty path, and nothing needs to be created.
    if (folder.empty() || fs::exists(folder, ec)) return core::ok();
    // Permissions are narrowed only when this call created the folder; a folder that already
    // exists keeps its mode.
    if (fs::create_directories(folder, ec))
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return core::fail("Failed to create settings directory: " + ec.message());
    return core::ok();
}

}  // namespace

TelemetrySettings TelemetrySettings::new_installation() {
    TelemetrySettings settings;
    settings.installation_id = core::new_uuid_v4();
    return settings;
}

TelemetrySettings TelemetrySettings::load() { return load_from(settings_file_path()); }

TelemetrySettings TelemetrySettings::load_from(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(file, ec)) {
        auto text = read_whole_file(file);
        if (!text) {
            core::log::warn(kLogTarget, "Failed to read telemetry settings file: {}", text.error().message);
        } else if (auto settings = core::record::from_text<TelemetrySettings>(*text); !settings) {
            core::log::warn(kLogTarget, "Failed to parse telemetry settings: {}", settings.error().message);
        } else {
            core::log::info(kLogTarget, "Loaded telemetry settings from {}", file.string());
            return std::move(*settings);
        }
    }
    // Missing, unreadable and unparsable files all end here. An unparsable file is overwritten by
    // the fresh settings.
    auto fresh = new_installation();
    // The new settings are used even when they cannot be stored.
    (void)fresh.save_to(file);
    return fresh;
}

core::Status TelemetrySettings::save() const { return save_to(settings_file_path()); }

core::Status TelemetrySettings::save_to(const fs::path& file) const {
    // The folder is made first, so a first save into a folder that does not yet exist can succeed.
    VEL_TRY_STATUS(create_settings_folder(file.parent_path()));
    const std::string text = core::to_pretty_text(core::record::to_json(*this));
    if (auto written = core::write_file_atomically(file, text, 0600); !written)
        return core::fail(written.error().prefixed("Failed to write telemetry settings: "));
    core::log::info(kLogTarget, "Saved telemetry settings to {}", file.string());
    return core::ok();
}

// Other fields, such as installation_id and include_debug_events, are left as they are.
void TelemetrySettings::grant_consent(std::string_view app_version, std::chrono::system_clock::time_point now) {
    enabled = true;
    // Stored with the numeric offset, as the consent record has always been written.
    consent_timestamp = database::DateTimeUtc::from_time_point(
                            std::chrono::time_point_cast<std::chrono::nanoseconds>(now))
                            .to_sql_text();
    consent_version = std::string(app_version);
}

void telemetry_settings_path(const fs::path& app_data_dir) { settings_slot().set_folder(app_data_dir); }

fs::path settings_file_path() { return settings_slot().resolve(); }

SharedSettings& telemetry_settings() {
    // Loading happens inside this one-time initializer, so the file is read from whatever
    // settings_file_path() resolves at the first call. telemetry_settings_path must run before
    // that to affect which file is loaded.
    static SharedSettings* shared = [] {
        auto* made = new SharedSettings();  // lives as long as the process
        made->settings = TelemetrySettings::load();
        return made;
    }();
    return *shared;
}

bool telemetry_enabled() {
    auto& shared = telemetry_settings();
    std::shared_lock read(shared.lock);
    return shared.settings.enabled;
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = time.time_since_epoch();
    auto seconds = duration_cast<std::chrono::seconds>(since_epoch);
    auto nanos = duration_cast<nanoseconds>(since_epoch - seconds).count();
    // duration_cast truncates toward zero, so before the epoch the remainder is negative. For
    // example, -0.5 s gives seconds 0 and nanos -500000000, corrected to seconds -1 and nanos
    // 500000000, which prints as 23:59:59.500.
    if (nanos < 0) {
        seconds -= std::chrono::seconds(1);
        nanos += 1'000'000'000;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm utc{};
    gmtime_r(&whole, &utc);
    std::string fraction;
    // The shortest exact width is chosen: 120000000 ns gives .120, 250000 ns gives .000250, 7 ns
    // gives .000000007, and zero gives no fraction.
    if (nanos % 1'000'000 == 0 && nanos != 0) fraction = fmt::format(".{:03}", nanos / 1'000'000);
    else if (nanos % 1'000 == 0 && nanos != 0) fraction = fmt::format(".{:06}", nanos / 1'000);
    else if (nanos != 0) fraction = fmt::format(".{:09}", nanos);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}{}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec, fraction);
}

}  // namespace velmaris::telemetry

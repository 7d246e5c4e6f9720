/*
 * Tests the telemetry settings file, the folder slots that place the settings and queue files, and
 * the UTC timestamp text. The first load of a missing file creates it with a fresh UUID
 * installation id and owner-only permissions, and later loads keep that id. Granting consent
 * stores the application version and a millisecond UTC timestamp that survive a save and reload.
 * Partial, corrupt and six-value array files are each read, and a folder that cannot be written
 * still yields usable settings while save_to reports the failure. A folder slot keeps the first
 * folder it is given and falls back to the user data folder until one is set.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/uuid.hpp"
#include "lib/app_config.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "telemetry/consent.hpp"
#include "telemetry/file_paths.hpp"
#include "telemetry/storage.hpp"

namespace velmaris::telemetry {
namespace {

namespace fs = std::filesystem;

// The file sits in an app-data folder that does not exist yet, so the first load or save has to
// create it.
class TelemetrySettingsFile : public ::testing::Test {
protected:
    fs::path file() const { return dir_ / "app-data" / "telemetry-settings.json"; }
    std::string contents() const { return testing::read_file(file()); }

    testing::TempDir dir_;
};

TEST_F(TelemetrySettingsFile, FirstLoadCreatesItAndTheSecondKeepsTheIdentifier) {
    testing::LogCapture logs;
    const auto first = TelemetrySettings::load_from(file());
    EXPECT_FALSE(first.enabled);
    EXPECT_TRUE(core::is_valid_uuid(first.installation_id)) << first.installation_id;
    ASSERT_TRUE(fs::exists(file()));
    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // Masked to its permission bits, the mode must be 0600: read and write for the owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto second = TelemetrySettings::load_from(file());
    EXPECT_EQ(second.installation_id, first.installation_id);
    // The first load wrote the file and the second read it, so both messages appear in the
    // capture.
    EXPECT_TRUE(logs.contains("Loaded telemetry settings from " + file().string()));
    EXPECT_TRUE(logs.contains("Saved telemetry settings to " + file().string()));
}

TEST_F(TelemetrySettingsFile, WithoutConsentTheFileHasNoConsentKeys) {
    (void)TelemetrySettings::load_from(file());
    const auto text = contents();
    // Without consent, no consent_ key is written at all, not even as null.
    EXPECT_EQ(text.find("consent_"), std::string::npos) << text;
    // The file is written with two-space indentation, and the trailing comma shows enabled is not
    // the last key.
    EXPECT_NE(text.find("\n  \"enabled\": false,\n"), std::string::npos) << text;
}

TEST_F(TelemetrySettingsFile, ConsentIsWrittenWithTheApplicationVersion) {
    auto settings = TelemetrySettings::load_from(file());
    settings.grant_consent(shell::kVersion, std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} +
                                                std::chrono::hours(9) + std::chrono::milliseconds(250));
    EXPECT_TRUE(settings.enabled);
    ASSERT_TRUE(settings.save_to(file()).has_value());
    const auto again = TelemetrySettings::load_from(file());
    EXPECT_TRUE(again.enabled);
    // The version stored is shell::kVersion, and the timestamp keeps its milliseconds with a
    // +00:00 offset.
    EXPECT_EQ(again.consent_version, std::optional<std::string>("1.5.19"));
    EXPECT_EQ(again.consent_timestamp, std::optional<std::string>("2024-05-01T09:00:00.250+00:00"));
    EXPECT_EQ(again.installation_id, settings.installation_id);
}

TEST_F(TelemetrySettingsFile, PartialFileKeepsItsValuesAndFillsTheRest) {
    // Unknown keys are ignored and missing ones take defaults; a missing installation id stays
    // empty instead of a new one being generated.
    testing::write_file(file(), R"({"enabled": true, "unknown": [1]})");
    const auto settings = TelemetrySettings::load_from(file());
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.installation_id, "");
    EXPECT_FALSE(settings.consent_timestamp || settings.consent_version);
    EXPECT_EQ(settings.last_sync_sequence, 0u);
}

TEST_F(TelemetrySettingsFile, CorruptFileIsReplacedByANewInstallation) {
    testing::LogCapture logs;
    // A truncated object fails to parse, and the log gives the position; the settings become a
    // fresh, disabled installation.
    testing::write_file(file(), R"({"enabled": true, "installation_id": "old")");
    const auto settings = TelemetrySettings::load_from(file());
    EXPECT_FALSE(settings.enabled);
    EXPECT_NE(settings.installation_id, "old");
    EXPECT_TRUE(logs.contains("Failed to parse telemetry settings: EOF while parsing an object at line 1 column 42"));
    // The replacement was saved, so the next load returns its id.
    EXPECT_EQ(TelemetrySettings::load_from(file()).installation_id, settings.installation_id);
}

TEST_F(TelemetrySettingsFile, ArrayOfSixValuesIsAccepted) {
    // Positions 0, 1, 2 and 5 carry enabled, the installation id, debug events and the last sync
    // sequence.
    testing::write_file(file(), R"([true, "id", true, null, null, 7])");
    const auto settings = TelemetrySettings::load_from(file());
    EXPECT_TRUE(settings.enabled && settings.include_debug_events);
    EXPECT_EQ(settings.installation_id, "id");
    EXPECT_EQ(settings.last_sync_sequence, 7u);
}

TEST_F(TelemetrySettingsFile, UnwritableFolderStillGivesUsableSettings) {
    // A regular file named blocker stands where the settings folder should be.
    testing::write_file(dir_ / "blocker", "a file where the folder should be");
    const fs::path blocked = dir_ / "blocker" / "telemetry-settings.json";
    const auto settings = TelemetrySettings::load_from(blocked);
    EXPECT_TRUE(core::is_valid_uuid(settings.installation_id));
    // When the parent path exists but is a file, the save fails at the write step; when a missing
    // folder must be made beneath it, it fails at directory creation.
    const auto saved = settings.save_to(blocked);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message.rfind("Failed to write telemetry settings: ", 0), 0u) << saved.error().message;
    const auto nested = settings.save_to(dir_ / "blocker" / "deeper" / "telemetry-settings.json");
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error().message.rfind("Failed to create settings directory: ", 0), 0u) << nested.error().message;
}

TEST_F(TelemetrySettingsFile, SaveLeavesNoTemporaryFileBehind) {
    // After two saves only the settings file is in the folder, so the save leaves no temporary
    // file behind.
    ASSERT_TRUE(TelemetrySettings::new_installation().save_to(file()).has_value());
    ASSERT_TRUE(TelemetrySettings::new_installation().save_to(file()).has_value());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file().parent_path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(TelemetryPaths, FirstFolderWinsForBothFiles) {
    // set_folder returns true only for the first folder; later ones are ignored and return false.
    FilePathSlot slot(kSettingsFileName);
    EXPECT_TRUE(slot.set_folder("/first"));
    EXPECT_FALSE(slot.set_folder("/second"));
    EXPECT_EQ(slot.resolve(), fs::path("/first/telemetry-settings.json"));

    // The process-wide settings and queue paths follow the same first-wins rule.
    telemetry_settings_path("/data/app");
    telemetry_settings_path("/data/other");
    EXPECT_EQ(settings_file_path(), fs::path("/data/app/telemetry-settings.json"));
    telemetry_queue_path("/data/app");
    telemetry_queue_path("/data/other");
    EXPECT_EQ(queue_file_path(), fs::path("/data/app/telemetry-queue.json"));
}

TEST(TelemetryPaths, BeforeStartUpTheUserDataFolderIsUsed) {
    const FilePathSlot slot(kQueueFileName);
    // An unset slot resolves into the fallback folder, whose last component is Velmaris.
    EXPECT_EQ(slot.resolve(), fallback_folder() / "telemetry-queue.json");
    EXPECT_EQ(fallback_folder().filename(), "Velmaris");
}

TEST(TelemetryTimestamps, FractionDigitsAsTheValueNeeds) {
    using namespace std::chrono;
    const sys_days day = year{2024} / 2 / 29;
    // Whole seconds get no fraction; otherwise 3, 6 or 9 digits are used, as few as show the value
    // exactly.
    EXPECT_EQ(rfc3339_utc(day), "2024-02-29T00:00:00Z");
    EXPECT_EQ(rfc3339_utc(day + milliseconds(5)), "2024-02-29T00:00:00.005Z");
    EXPECT_EQ(rfc3339_utc(day + microseconds(5)), "2024-02-29T00:00:00.000005Z");
    EXPECT_EQ(rfc3339_utc(day + nanoseconds(5)), "2024-02-29T00:00:00.000000005Z");
    // A time before 1970 is a negative count, and the expected text shows the half second is kept
    // after flooring to the whole second.
    EXPECT_EQ(rfc3339_utc(sys_days{year{1969} / 12 / 31} + hours(23) + minutes(59) + seconds(59) + milliseconds(500)),
              "1969-12-31T23:59:59.500Z");
}

}  // namespace
}  // namespace velmaris::telemetry

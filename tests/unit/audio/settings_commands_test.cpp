// The recording preferences, backend and system-audio commands, called by
// name as the page calls them.
#include <fstream>

#include <gtest/gtest.h>

#include "audio/devices/platform/fake_backend.hpp"
#include "audio/recording_preferences.hpp"
#include "core/json.hpp"
#include "lib/managed_slots.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"
#include "state.hpp"

namespace velmaris::audio {
namespace {

using testing::HeadlessApp;

// Expects the reply to be handled but failed, then gives back its error as text: a string value as
// it is, any other JSON in compact form, so callers can compare it by equality or by suffix.
std::string error_of(const HeadlessApp::Reply& reply) {
    EXPECT_TRUE(reply.handled);
    EXPECT_FALSE(reply.ok);
    return reply.value.is_string() ? reply.value.get<std::string>() : core::to_compact_text(reply.value);
}

// The app with a database, where the preferences are stored.
struct StoringApp {
    // db is declared before app, so it is built first and outlives the app. The constructor
    // registers an AppState on the database's manager so the preference commands have somewhere to
    // store.
    StoringApp() { app.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db.manager()})); }
    testing::MigratedDatabase db;
    HeadlessApp app;
};

// The page sends auto_save false, wav and an unknown key, yet the read back keeps only the folder
// and the device. The unknown key is dropped without an error.
TEST(RecordingPreferencesCommands, TheFolderAndThePreferredDevicesOfWhatWasSavedTakeEffect) {
    StoringApp storing;
    auto& app = storing.app;
    // Before anything is saved, the read has no preferred_mic_device key at all, rather than a
    // null one.
    EXPECT_FALSE(app.invoke("get_recording_preferences").value.contains("preferred_mic_device"));
    // Three levels that don't exist under the app's root, so the save must create the whole chain,
    // which is checked after it succeeds.
    const auto target = app.root().path() / "elsewhere" / "deep" / "recs";
    auto saved = app.invoke("set_recording_preferences",
                            {{"preferences", {{"save_folder", target.string()}, {"auto_save", false},
                                              {"file_format", "wav"}, {"unknown", 1},
                                              {"preferred_mic_device", "Desk Mic"}}}});
    ASSERT_TRUE(saved.ok) << saved.value;
    // A successful save answers with null, not with the stored preferences.
    EXPECT_TRUE(saved.value.is_null());
    EXPECT_TRUE(std::filesystem::is_directory(target));

    auto got = app.invoke("get_recording_preferences");
    ASSERT_TRUE(got.ok) << got.value;
    EXPECT_EQ(got.value["save_folder"], target.string());
    // Recordings are always saved, as mp4.
    EXPECT_EQ(got.value["auto_save"], true);
    EXPECT_EQ(got.value["file_format"], "mp4");
    EXPECT_EQ(got.value["preferred_mic_device"], "Desk Mic");
    // Unset devices are left out, not written as null.
    EXPECT_FALSE(got.value.contains("preferred_system_device"));
    // The default folder stays the fixed Velmaris-Recordings path whatever folder was saved.
    EXPECT_TRUE(app.invoke("get_default_recordings_folder_path").value.get<std::string>().ends_with("Velmaris-Recordings"));

}

// The array form is read by position: folder, auto_save, format. Errors are matched by their
// ending, since the command adds its own prefix in front of the reader's message.
TEST(RecordingPreferencesCommands, ReadTheArrayFormAndRefuseBadShapes) {
    StoringApp storing;
    auto& app = storing.app;
    const auto folder = (app.root().path() / "array-form").string();
    EXPECT_TRUE(app.invoke("set_recording_preferences", {{"preferences", {folder, true, "mp4"}}}).ok);
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    struct Case {
        core::Json preferences;
        std::string error_end;
    };
    // Two elements are too few and five too many. An object without file_format is refused by
    // naming that field, and a bare string is refused by its type.
    const std::vector<Case> cases = {
        {{folder, true}, "invalid length 2, expected struct RecordingPreferences with 3 elements"},
        {{folder, true, "mp4", "Mic", "Speakers"}, "invalid length 5, expected fewer elements in array"},
        {{{"save_folder", folder}, {"auto_save", true}}, "missing field `file_format`"},
        {"folder", "invalid type: string \"folder\", expected struct RecordingPreferences"},
    };
    for (const auto& c : cases) {
        const auto text = error_of(app.invoke("set_recording_preferences", {{"preferences", c.preferences}}));
        EXPECT_TRUE(text.ends_with(c.error_end)) << text;
    }
}

// Only creating the folder has to succeed, so a path that is already a regular file is accepted
// and left as a file. A path below that file can't be created, and that fails the save.
TEST(RecordingPreferencesCommands, AnExistingFileCountsAsTheFolder) {
    StoringApp storing;
    auto& app = storing.app;
    const auto file = app.root().path() / "not-a-folder";
    std::ofstream(file) << "x";
    auto saved = app.invoke("set_recording_preferences",
                            {{"preferences", {{"save_folder", file.string()}, {"auto_save", true}, {"file_format", "mp4"}}}});
    EXPECT_TRUE(saved.ok) << saved.value;
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    const auto blocked = file / "below";
    const auto text = error_of(app.invoke(
        "set_recording_preferences",
        {{"preferences", {{"save_folder", blocked.string()}, {"auto_save", true}, {"file_format", "mp4"}}}}));
    // The failure carries this fixed prefix and then the underlying filesystem error, whose
    // wording isn't checked.
    EXPECT_TRUE(text.starts_with("Failed to save recording preferences: ")) << text;
}

// Unset fields take their defaults, so auto_save true and mp4 appear in the JSON. Fields keep the
// order save_folder, auto_save, file_format, then the devices. An unset system device is omitted
// and reads back as empty.
TEST(RecordingPreferencesRecord, PreferredDevicesRoundTripAndAreOmittedWhenUnset) {
    RecordingPreferences preferences;
    preferences.save_folder = "/tmp/r";
    preferences.preferred_mic_device = "Desk Mic";
    const auto json = core::record::to_json(preferences);
    EXPECT_EQ(core::to_compact_text(json),
              R"({"save_folder":"/tmp/r","auto_save":true,"file_format":"mp4","preferred_mic_device":"Desk Mic"})");
    auto read = core::record::from_json<RecordingPreferences>(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->preferred_mic_device, "Desk Mic");
    EXPECT_FALSE(read->preferred_system_device);
}

// Without a database the default folder sits under the app root's home/Music, which the test
// creates. Opening the folder creates Velmaris-Recordings inside it, logging the quoted path when
// it is created and the plain path when it is opened.
TEST(RecordingPreferencesCommands, OpeningTheFolderCreatesItAndHandsItToTheOpener) {
    HeadlessApp app;
    testing::LogCapture logs;
    std::filesystem::create_directories(app.root().path() / "home" / "Music");
    const auto folder = app.invoke("get_default_recordings_folder_path").value.get<std::string>();
    ASSERT_EQ(folder, (app.root().path() / "home" / "Music" / "Velmaris-Recordings").string());
    ASSERT_FALSE(std::filesystem::exists(folder));
    auto opened = app.invoke("open_recordings_folder");
    ASSERT_TRUE(opened.ok) << opened.value;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(logs.contains("Created recordings directory: \"" + folder + "\""));
    EXPECT_TRUE(logs.contains("Opened recordings folder: " + folder));

    // Folder selection answers null and only writes a log line.
    EXPECT_TRUE(app.invoke("select_recording_folder").value.is_null());
    EXPECT_TRUE(logs.contains("Folder selection not yet implemented - using dialog plugin"));
}

// Only the exact id "screencapturekit" is accepted. Its display name "ScreenCaptureKit" is refused
// because the case differs, and an empty name is refused with two spaces in the message.
TEST(AudioBackendCommands, OnlyTheOneBackendIsAccepted) {
    HeadlessApp app;
    EXPECT_EQ(core::to_compact_text(app.invoke("get_available_audio_backends").value), R"(["screencapturekit"])");
    EXPECT_EQ(app.invoke("get_current_audio_backend").value, "screencapturekit");
    EXPECT_EQ(core::to_compact_text(app.invoke("get_audio_backend_info").value),
              R"([{"id":"screencapturekit","name":"ScreenCaptureKit","description":"Default system audio capture"}])");
    EXPECT_TRUE(app.invoke("set_audio_backend", {{"backend", "screencapturekit"}}).ok);
    for (const std::string backend : {"ScreenCaptureKit", "pulse", ""}) {
        EXPECT_EQ(error_of(app.invoke("set_audio_backend", {{"backend", backend}})),
                  "Backend " + backend + " not available on this platform");
    }
}

// start and stop each refuse a repeat of their own state. Every successful start logs the platform
// warning under the detector's target, so two starts give exactly two warnings. No started event
// is ever emitted.
TEST(SystemAudioCommands, MonitoringSwitchesOnAndOffButNeverReports) {
    HeadlessApp app;
    app.app().state().manage(std::make_shared<shell::SystemAudioDetectorSlot>());
    testing::LogCapture logs;
    EXPECT_EQ(app.invoke("get_system_audio_monitoring_status").value, false);
    EXPECT_EQ(error_of(app.invoke("stop_system_audio_monitoring")), "System audio monitoring is not active");
    EXPECT_TRUE(app.invoke("start_system_audio_monitoring").ok);
    EXPECT_EQ(app.invoke("get_system_audio_monitoring_status").value, true);
    EXPECT_EQ(error_of(app.invoke("start_system_audio_monitoring")), "System audio monitoring is already active");
    EXPECT_TRUE(app.invoke("stop_system_audio_monitoring").ok);
    EXPECT_TRUE(app.invoke("start_system_audio_monitoring").ok);
    std::size_t warnings = 0;
    for (const auto& m : logs.messages_of("app_lib::audio::system_detector"))
        warnings += m == "System audio detection is only supported on macOS";
    EXPECT_EQ(warnings, 2U);
    EXPECT_TRUE(app.events("system-audio-started").empty());
}

TEST(SystemAudioCommands, PermissionsDevicesAndTheRefusedCapture) {
    // One capture and one render endpoint, so the listing can show that only render devices count
    // as system audio.
    auto backend = std::make_shared<FakeBackend>();
    backend->add(FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture));
    backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
    ScopedBackend scoped(backend);
    HeadlessApp app;
    // Permission is reported as true while device listing works, and as false once the backend
    // fails to list.
    EXPECT_EQ(app.invoke("check_system_audio_permissions_command").value, true);
    EXPECT_EQ(core::to_compact_text(app.invoke("list_system_audio_devices_command").value), R"(["Speakers"])");
    // Listing works, but starting capture still fails on this platform.
    EXPECT_EQ(error_of(app.invoke("start_system_audio_capture_command")),
              "Failed to start system audio capture: System audio capture not yet implemented for this platform");
    backend->fail_listing("no device layer");
    EXPECT_EQ(app.invoke("check_system_audio_permissions_command").value, false);
    const auto text = error_of(app.invoke("list_system_audio_devices_command"));
    // The listing error nests two prefixes around the backend's own text, which isn't checked.
    EXPECT_TRUE(text.starts_with("Failed to list system audio devices: Failed to enumerate output devices: ")) << text;
    // Run twice to show that the screen-recording check and request keep no state: the check
    // answers true each time and the request answers null.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(app.invoke("check_screen_recording_permission_command").value, true);
        EXPECT_TRUE(app.invoke("request_screen_recording_permission_command").value.is_null());
    }
}

// The device type must match exactly: "microphone", "System" and an empty type are refused before
// the recording is looked at. "SystemAudio" passes that check and fails only because nothing is
// recording.
TEST(ReconnectionCommands, WithoutARecording) {
    HeadlessApp app;
    for (const std::string type : {"microphone", "System", ""}) {
        EXPECT_EQ(error_of(app.invoke("attempt_device_reconnect", {{"deviceName", "Mic"}, {"deviceType", type}})),
                  "Invalid device type: " + type);
    }
    EXPECT_EQ(error_of(app.invoke("attempt_device_reconnect", {{"deviceName", "Mic"}, {"deviceType", "SystemAudio"}})),
              "Recording not active");
    // The status always has both keys, with a null device when nothing is disconnected.
    EXPECT_EQ(core::to_compact_text(app.invoke("get_reconnection_status").value),
              R"({"is_reconnecting":false,"disconnected_device":null})");
    EXPECT_TRUE(app.invoke("poll_audio_device_events").value.is_null());
}

}  // namespace
}  // namespace velmaris::audio

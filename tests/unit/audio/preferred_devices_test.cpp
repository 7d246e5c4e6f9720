// A recording started without devices records from the stored preferred
// devices when they are listed, and from the defaults otherwise.
#include <gtest/gtest.h>

#include <algorithm>

#include "audio/devices/platform/fake_backend.hpp"
#include "audio/recording_stop.hpp"
#include "core/json.hpp"
#include "support/log_capture.hpp"
#include "support/recording_fixture.hpp"

namespace velmaris::audio {
namespace {

using core::Json;

// Each test installs a fake backend with two microphones and two outputs, with Desk Mic and
// Speakers as the defaults, for the fixture's lifetime through ScopedBackend.
class PreferredDevicesTest : public ::testing::Test, public velmaris::testing::RecordingFixture {
protected:
    PreferredDevicesTest() {
        backend->add(FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture));
        backend->add(FakeBackend::endpoint("usb", "USB Mic", DataFlow::Capture));
        backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
        backend->add(FakeBackend::endpoint("hdmi", "HDMI Output", DataFlow::Render));
        backend->set_default(DataFlow::Capture, "mic");
        backend->set_default(DataFlow::Render, "spk");
    }
    // Each call stores a complete preference set, the base folder, auto-save and format with the
    // given keys laid over them, so a device preference that is not passed again is no longer
    // stored.
    void prefer(Json devices) {
        Json preferences{{"save_folder", recordings().string()}, {"auto_save", true}, {"file_format", "mp4"}};
        preferences.update(devices);
        EXPECT_EQ(ok("set_recording_preferences", {{"preferences", preferences}}), Json(nullptr));
    }
    // The endpoints of the streams built by one start.
    std::vector<std::string> recorded_endpoints() {
        // Streams built before this start are skipped by remembering the count, so only this
        // start's endpoints are returned.
        const auto before = backend->streams().size();
        ok("start_recording_with_devices_and_meeting", Json{{"meetingName", "Preferred"}});
        settle();  // the system stream attaches in the background
        std::vector<std::string> ids;
        const auto streams = backend->streams();
        for (auto i = before; i < streams.size(); ++i) ids.push_back(streams[i]->endpoint().id);
        EXPECT_TRUE(stop_recording(app(), ""));
        // Sorting removes the order in which the two streams attached.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    ScopedBackend scoped{backend};
};

TEST_F(PreferredDevicesTest, StoredPreferencesChooseTheDevicesOfAStartWithoutDevices) {
    EXPECT_EQ(recorded_endpoints(), (std::vector<std::string>{"mic", "spk"})) << "nothing stored: the defaults";
    // The output preference uses the '(output)' suffix while the microphone preference is the bare
    // name; both are matched to their endpoints.
    prefer({{"preferred_mic_device", "USB Mic"}, {"preferred_system_device", "HDMI Output (output)"}});
    EXPECT_EQ(recorded_endpoints(), (std::vector<std::string>{"hdmi", "usb"}));

    velmaris::testing::LogCapture logs;
    // This call stores no output preference, so the output falls back to spk along with the
    // unlisted microphone falling back to mic.
    prefer({{"preferred_mic_device", "Unplugged Mic"}});
    EXPECT_EQ(recorded_endpoints(), (std::vector<std::string>{"mic", "spk"}));
    EXPECT_TRUE(logs.contains("Preferred microphone 'Unplugged Mic' not available — using the default"));
}

TEST_F(PreferredDevicesTest, TheStoredFolderIsWhereTheNextRecordingGoes) {
    const auto elsewhere = recordings().parent_path() / "elsewhere";
    // stop_recording is then expected to refuse a save path in the old folder and accept one in
    // the new folder under the meeting name.
    prefer({{"save_folder", elsewhere.string()}});
    ok("start_recording_with_devices_and_meeting", Json{{"meetingName", "Moved"}});
    EXPECT_EQ(saver().given_folder(), elsewhere);
    // A save path inside the new folder is accepted; the old one is not the recordings folder any more.
    EXPECT_NE(error("stop_recording", {{"args", {{"save_path", (recordings() / "x" / "audio.mp4").string()}}}}).find(
                  "outside the recordings folder"),
              std::string::npos);
    ok("stop_recording", {{"args", {{"save_path", (elsewhere / "Moved" / "audio.mp4").string()}}}});
}

}  // namespace
}  // namespace velmaris::audio

/*
 * Checks that PulseAudio failures reach the recording as the right error kind, and that with no
 * reachable server listing fails with a backend error, discovery returns an empty list, no default
 * input is found and building a stream fails as a disconnected device.
 */
#include <gtest/gtest.h>

#include <pulse/def.h>

#include <cstdlib>

#include "audio/audio_error.hpp"
#include "audio/devices/discovery.hpp"
#include "audio/devices/platform/pulse_backend.hpp"
#include "audio/devices/platform/pulse_query.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::audio {
namespace {

// The sound server's failures must reach the recording as the right kind.
TEST(PulseErrors, StreamFailuresClassifyByKind) {
    // Killed, missing-entity and terminated-connection codes all count as a disconnected device;
    // access is a permission problem and a timeout a plain stream failure.
    const std::vector<std::pair<int, AudioErrorKind>> rows = {
        {PA_ERR_KILLED, AudioErrorKind::DeviceDisconnected},
        {PA_ERR_NOENTITY, AudioErrorKind::DeviceDisconnected},
        {PA_ERR_CONNECTIONTERMINATED, AudioErrorKind::DeviceDisconnected},
        {PA_ERR_ACCESS, AudioErrorKind::PermissionDenied},
        {PA_ERR_TIMEOUT, AudioErrorKind::StreamFailed},
    };
    for (const auto& [code, kind] : rows) {
        EXPECT_EQ(classify_stream_error(pulse::stream_error(code)), kind) << pulse::stream_error(code);
    }
}

TEST(PulseErrors, NoServerMeansNoDevices) {
    testing::TempDir dir;
    ::setenv("PULSE_SERVER", ("unix:" + (dir / "missing").string()).c_str(), 1);
    PulseBackend backend;
    auto endpoints = backend.list_endpoints();
    ASSERT_FALSE(endpoints);
    EXPECT_TRUE(endpoints.error().message.starts_with("A backend-specific error has occurred: ")) << endpoints.error().message;
    EXPECT_TRUE(devices::list_audio_devices(backend)->empty());
    EXPECT_EQ(devices::get_default_input_device(backend).error().message, "No default input device found");
    auto stream = backend.build_input_stream(Endpoint{"test_mic", "TestMic", DataFlow::Capture},
                                             DeviceStreamConfig{}, StreamCallbacks{});
    ASSERT_FALSE(stream);
    EXPECT_EQ(classify_stream_error(stream.error().message), AudioErrorKind::DeviceDisconnected)
        << stream.error().message;
}

}  // namespace
}  // namespace velmaris::audio

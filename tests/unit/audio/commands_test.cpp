/*
 * Runs the get_audio_devices command through a headless app against a fake backend holding one
 * capture and one render endpoint. The reply lists the output before the input, and each entry
 * carries only its name and a device_type of "Output" or "Input".
 */
#include <gtest/gtest.h>

#include "audio/devices/platform/fake_backend.hpp"
#include "core/json.hpp"
#include "support/headless_app.hpp"

namespace velmaris::audio {
namespace {

TEST(AudioCommands, DeviceListForThePicker) {
    auto backend = std::make_shared<FakeBackend>();
    backend->add(FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture));
    backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
    // Created before the app, so the app's device listing goes to the fake backend.
    ScopedBackend scoped(backend);
    testing::HeadlessApp app;
    auto reply = app.invoke("get_audio_devices");
    ASSERT_TRUE(reply.handled);
    ASSERT_TRUE(reply.ok);
    // Endpoint ids such as "mic" do not appear in the reply, and the render device comes first
    // even though it was added second.
    EXPECT_EQ(core::to_compact_text(reply.value), R"([{"name":"Speakers","device_type":"Output"},{"name":"Desk Mic","device_type":"Input"}])");
}

}  // namespace
}  // namespace velmaris::audio

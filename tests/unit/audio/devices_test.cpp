/*
 * Checks device-name parsing and labelling, listing endpoints from a FakeBackend, the
 * default-device lookups, and how find_device_config matches a requested AudioDevice to an
 * endpoint and picks its stream configuration. Each DevicesTest case starts from an empty
 * FakeBackend filled with endpoint ids, optional names and data flows. Failures are staged with
 * fail_listing. The exact error and log texts are asserted, so any change to those strings must be
 * mirrored here.
 */
#include <gtest/gtest.h>

#include "audio/devices/configuration.hpp"
#include "audio/devices/discovery.hpp"
#include "audio/devices/platform/fake_backend.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

using devices::find_device_config;
using devices::list_audio_devices;
using devices::parse_device_name;

// One parse case. When device is set, the parse must succeed and equal it; otherwise it must fail
// with exactly the text in error.
struct ParseRow {
    std::string text;
    std::optional<AudioDevice> device;
    std::string error;
};

// Whitespace-only text counts as empty, yet a trailing space after the suffix hides the kind. So
// the suffix is looked for on the untrimmed text, while the name left over is trimmed on both
// sides, as the padded row shows. Parentheses earlier in the name survive, and in the
// doubled-suffix row both copies are gone from the result.
TEST(DeviceNames, ParsesTheKindSuffix) {
    const std::vector<ParseRow> rows = {
        {"   ", std::nullopt, "Device name cannot be empty"},
        {"", std::nullopt, "Device name cannot be empty"},
        {"Headset", std::nullopt, "Device type (input/output) not specified in the name"},
        {"Headset (input) ", std::nullopt, "Device type (input/output) not specified in the name"},
        {"Headset (input)", AudioDevice{"Headset", AudioDeviceType::Input}, ""},
        {"Speakers (Realtek(R) Audio) (output)", AudioDevice{"Speakers (Realtek(R) Audio)", AudioDeviceType::Output}, ""},
        {"Mic (input)(input)", AudioDevice{"Mic", AudioDeviceType::Input}, ""},
        // The suffix test ignores case, the removal does not.
        {"Mic (INPUT)", AudioDevice{"Mic (INPUT)", AudioDeviceType::Input}, ""},
        {"  Padded  (output)", AudioDevice{"Padded", AudioDeviceType::Output}, ""},
    };
    for (const auto& row : rows) {
        auto parsed = parse_device_name(row.text);
        if (row.device) {
            ASSERT_TRUE(parsed) << row.text << ": " << parsed.error().message;
            EXPECT_EQ(*parsed, *row.device) << row.text;
        } else {
            ASSERT_FALSE(parsed) << row.text;
            EXPECT_EQ(parsed.error().message, row.error) << row.text;
        }
    }
}

// is_bluetooth_device_name returns a label string rather than a bool. Upper-case wording still
// counts, and a leading BT is recognised while a trailing lower-case bt is not.
TEST(DeviceNames, ConnectionLabel) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"AirPods Pro", "Bluetooth"},          {"Sony HEADPHONES", "Bluetooth"},
        {"BT Speaker", "Bluetooth"},           {"Wireless Mic", "Bluetooth"},
        {"Speaker bt", "Wired"},               {"Built-in Audio Analog Stereo", "Wired"},
    };
    for (const auto& [name, label] : rows) EXPECT_EQ(devices::is_bluetooth_device_name(name), label) << name;
}

// Each test gets a new, empty backend through the shared pointer; tests needing several backends
// make their own.
class DevicesTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
};

// Outputs come before inputs, each group in the order the endpoints were added. A name may appear
// once per kind, and the render endpoint with no name is left out.
TEST_F(DevicesTest, ListsOutputsFirstAndKeepsSharedNames) {
    backend->add(FakeBackend::endpoint("mic", "Headset", DataFlow::Capture));
    backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
    backend->add(FakeBackend::endpoint("hs-out", "Headset", DataFlow::Render));
    backend->add(FakeBackend::endpoint("odd", std::nullopt, DataFlow::Render));
    auto listed = list_audio_devices(*backend);
    ASSERT_TRUE(listed);
    const std::vector<AudioDevice> expected = {{"Speakers", AudioDeviceType::Output},
                                               {"Headset", AudioDeviceType::Output},
                                               {"Headset", AudioDeviceType::Input}};
    EXPECT_EQ(*listed, expected);
}

// When enumeration fails, the combined listing still reports success with an empty vector and only
// logs each failure. list_output_devices on its own returns the error, prefixed with its context.
TEST_F(DevicesTest, EmptyListingFallsBackToTheDefaults) {
    backend->fail_listing("A backend-specific error has occurred: Connection refused");
    testing::LogCapture log(core::log::Level::Debug);
    auto listed = list_audio_devices(*backend);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_TRUE(log.contains("Failed to enumerate output devices"));
    EXPECT_TRUE(log.contains("Failed to enumerate input devices from default host"));
    EXPECT_TRUE(log.contains("No audio devices found, adding default devices only"));

    auto outputs = devices::list_output_devices(*backend);
    ASSERT_FALSE(outputs);
    EXPECT_EQ(outputs.error().message,
              "Failed to enumerate output devices: A backend-specific error has occurred: Connection refused");
}

// With no default set for a flow, the lookup fails with a fixed message. set_default picks an
// endpoint by id, and the result carries its name and the kind matching the flow.
TEST_F(DevicesTest, DefaultDevices) {
    EXPECT_EQ(devices::get_default_input_device(*backend).error().message, "No default input device found");
    EXPECT_EQ(devices::get_default_output_device(*backend).error().message, "No default output device found");
    backend->add(FakeBackend::endpoint("mic", "Desk Mic", DataFlow::Capture));
    backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
    backend->set_default(DataFlow::Capture, "mic");
    backend->set_default(DataFlow::Render, "spk");
    EXPECT_EQ(*devices::get_default_input_device(*backend), (AudioDevice{"Desk Mic", AudioDeviceType::Input}));
    EXPECT_EQ(*devices::get_default_output_device(*backend), (AudioDevice{"Speakers", AudioDeviceType::Output}));
}

// Only render endpoints are listed, by name alone; one whose name is missing is skipped rather
// than failing the listing.
TEST_F(DevicesTest, OutputNamesSkipUnreadableOnes) {
    backend->add(FakeBackend::endpoint("a", "Speakers", DataFlow::Render));
    backend->add(FakeBackend::endpoint("b", std::nullopt, DataFlow::Render));
    backend->add(FakeBackend::endpoint("c", "Mic", DataFlow::Capture));
    EXPECT_EQ(*devices::list_output_devices(*backend), std::vector<std::string>{"Speakers"});
}

// Which configuration an output gets from its supported ranges.
TEST(DeviceConfig, OutputRangeChoice) {
    using R = SupportedConfigRange;
    // what labels the case in failure output, ranges replaces the endpoint's supported ranges, and
    // expected is the configuration the lookup must return.
    struct Row {
        std::string what;
        std::vector<R> ranges;
        DeviceStreamConfig expected;
    };
    // The chosen range becomes a config at its highest sample rate, with its own channel count,
    // format and buffer-size range. In row one the F32 range tops out at 48000, giving 48000 Hz
    // stereo F32, though the I16 range allows 96000. With no F32 range the first range is used:
    // 44100 Hz with its 64 to 4096 buffer range.
    const std::vector<Row> rows = {
        {"float stereo wins over a 16-bit range listed first",
         {R{2, 8000, 96000, std::nullopt, SampleFormat::I16}, R{2, 8000, 48000, std::nullopt, SampleFormat::F32}},
         {48000, 2, SampleFormat::F32, std::nullopt}},
        {"float of another width before a non-float",
         {R{1, 8000, 44100, std::nullopt, SampleFormat::I16}, R{6, 8000, 96000, std::nullopt, SampleFormat::F32}},
         {96000, 6, SampleFormat::F32, std::nullopt}},
        {"the first range when nothing is float",
         {R{2, 8000, 44100, BufferSizeRange{64, 4096}, SampleFormat::I16}, R{2, 8000, 48000, std::nullopt, SampleFormat::I32}},
         {44100, 2, SampleFormat::I16, BufferSizeRange{64, 4096}}},
    };
    // A fresh backend per row keeps one row's endpoint out of the next lookup. The request
    // Speakers finds the endpoint named Speakers (USB), so a contained name is enough.
    for (const auto& row : rows) {
        FakeBackend backend;
        auto e = FakeBackend::endpoint("spk", "Speakers (USB)", DataFlow::Render);
        e.ranges = row.ranges;
        backend.add(e);
        auto found = find_device_config(backend, {"Speakers", AudioDeviceType::Output});
        ASSERT_TRUE(found) << row.what;
        EXPECT_EQ(found->config, row.expected) << row.what;
        EXPECT_EQ(found->endpoint.id, "spk");
    }
}

// The request carries an (output) suffix yet matches Speakers A and Speakers B, so the suffix is
// dropped before matching. A has neither ranges nor a default config, so it is skipped with a log
// line. B has no supported ranges and falls back to its default config of 44100 Hz.
TEST_F(DevicesTest, OutputWithoutRangesUsesItsDefaultOrTheNextMatch) {
    auto first = FakeBackend::endpoint("a", "Speakers A", DataFlow::Render);
    first.ranges = std::nullopt;
    first.default_config = std::nullopt;
    auto second = FakeBackend::endpoint("b", "Speakers B", DataFlow::Render);
    second.default_config = DeviceStreamConfig{44100, 2, SampleFormat::F32, std::nullopt};
    backend->add(first);
    backend->add(second);
    testing::LogCapture log;
    auto found = find_device_config(*backend, {"Speakers (output)", AudioDeviceType::Output});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->endpoint.id, "b");
    EXPECT_EQ(found->config.sample_rate, 44100u);
    EXPECT_TRUE(log.contains("Could not enumerate supported configurations for device: Speakers A"));
    EXPECT_TRUE(log.contains("No supported output configurations found for device: Speakers B"));
}

// USB Audio, left after the suffix is removed, occurs inside Microphone (USB Audio Device). That
// endpoint is chosen over the default input, and its default config of 16000 Hz is returned.
TEST_F(DevicesTest, InputMatchesByContainedCaseSensitiveName) {
    auto mic = FakeBackend::endpoint("usb", "Microphone (USB Audio Device)", DataFlow::Capture);
    mic.default_config = DeviceStreamConfig{16000, 1, SampleFormat::I16, std::nullopt};
    auto fallback = FakeBackend::endpoint("builtin", "Built-in Mic", DataFlow::Capture);
    backend->add(mic);
    backend->add(fallback);
    backend->set_default(DataFlow::Capture, "builtin");

    auto found = find_device_config(*backend, {"USB Audio (input)", AudioDeviceType::Input});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->endpoint.id, "usb");
    EXPECT_EQ(found->config.sample_rate, 16000u);

    // Other letter case does not match: the default input is taken.
    testing::LogCapture log;
    // The same text in lower case is contained in no endpoint name, so the lookup logs and takes
    // the endpoint set as default input.
    found = find_device_config(*backend, {"usb audio", AudioDeviceType::Input});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->endpoint.id, "builtin");
    EXPECT_TRUE(log.contains("No matching input device found, trying default input device"));
}

// An input with no default config takes its supported range at that range's highest rate, here
// 32000 Hz mono I16.
TEST_F(DevicesTest, InputFallsBackToRangesThenFails) {
    auto mic = FakeBackend::endpoint("m", "Mic", DataFlow::Capture);
    mic.default_config = std::nullopt;
    mic.ranges = std::vector<SupportedConfigRange>{{1, 8000, 32000, std::nullopt, SampleFormat::I16}};
    backend->add(mic);
    auto found = find_device_config(*backend, {"Mic", AudioDeviceType::Input});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->config, (DeviceStreamConfig{32000, 1, SampleFormat::I16, std::nullopt}));

    // Re-adding the endpoint with an empty range list leaves it no configuration. The lookup then
    // fails with the input-specific message naming Mic, rather than returning Mic Two, whose name
    // also contains Mic.
    backend->remove("m");
    mic.ranges = std::vector<SupportedConfigRange>{};
    backend->add(mic);
    auto other = FakeBackend::endpoint("n", "Mic Two", DataFlow::Capture);
    backend->add(other);
    found = find_device_config(*backend, {"Mic", AudioDeviceType::Input});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "No compatible input configuration found for device: Mic");
}

// With only a render endpoint present, an input request fails with a generic message that quotes
// the request as given, suffix included. When listing itself fails, the backend's message is
// returned unchanged.
TEST_F(DevicesTest, NothingUsableIsNotFound) {
    backend->add(FakeBackend::endpoint("spk", "Speakers", DataFlow::Render));
    auto found = find_device_config(*backend, {"Headset (input)", AudioDeviceType::Input});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "Device not found or no compatible configuration available: Headset (input)");

    backend->fail_listing("A backend-specific error has occurred: Timeout");
    found = find_device_config(*backend, {"Speakers", AudioDeviceType::Output});
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, "A backend-specific error has occurred: Timeout");
}

}  // namespace
}  // namespace velmaris::audio

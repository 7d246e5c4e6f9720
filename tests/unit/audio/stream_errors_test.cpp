/*
 * Checks how raw stream errors and refused chunk sends are classified, looking at both the
 * returned kind and the log lines each call writes.
 */
#include <gtest/gtest.h>

#include "audio/stream_errors.hpp"
#include "support/log_capture.hpp"

namespace velmaris::audio {
namespace {

// Matching ignores case ("NO SUCH DEVICE"). Every call first logs the raw error with the device
// name. Disconnects add a plug warning, and text that matches no rule falls back to StreamFailed
// with an "Unknown audio error" warning. "Stream failed to start" is also StreamFailed but matches
// a rule, so it gets no warning.
TEST(StreamErrors, ClassifiedByTheFirstMatchingRuleInAnyCase) {
    struct Case {
        const char* text;
        AudioErrorKind kind;
        const char* warning;  // nullptr: no warning
    };
    const Case cases[] = {
        {"The requested device is no longer available", AudioErrorKind::DeviceDisconnected, "🔌 Device disconnect detected for: Headset"},
        {"NO SUCH DEVICE", AudioErrorKind::DeviceDisconnected, "🔌 Device disconnect detected for: Headset"},
        {"device removed while the stream failed", AudioErrorKind::DeviceDisconnected, "🔌 Device disconnect detected for: Headset"},
        {"ACCESS DENIED by the sound server", AudioErrorKind::PermissionDenied, nullptr},
        {"Permission to record refused", AudioErrorKind::PermissionDenied, nullptr},
        {"pipeline channel closed", AudioErrorKind::ChannelClosed, nullptr},
        {"Stream failed to start", AudioErrorKind::StreamFailed, nullptr},
        {"buffer underrun", AudioErrorKind::StreamFailed, "Unknown audio error: buffer underrun"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so records[0] is this call's first line.
        testing::LogCapture logs;
        EXPECT_EQ(classify_stream_error("Headset", c.text), c.kind) << c.text;
        const auto records = logs.records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].message, std::string("Audio stream error for Headset: ") + c.text);
        EXPECT_EQ(records.size(), c.warning ? 2u : 1u) << c.text;
        if (c.warning && records.size() == 2) EXPECT_EQ(records[1].message, c.warning);
    }
}

TEST(StreamErrors, RefusedChunks) {
    // Debug level is needed to see the skip line. Not-ready gives nullopt, meaning the chunk is
    // dropped without an error kind. The other failures map to closed, overflow and processing
    // kinds, and the failure line carries the refusal text.
    testing::LogCapture logs(core::log::Level::Debug);
    EXPECT_EQ(classify_send_failure(7, "Audio pipeline not ready - no sender available"), std::nullopt);
    EXPECT_TRUE(logs.contains("Audio pipeline not ready yet, skipping chunk 7"));
    EXPECT_EQ(classify_send_failure(8, "sending on a channel closed by the pipeline"), AudioErrorKind::ChannelClosed);
    EXPECT_EQ(classify_send_failure(9, "queue full"), AudioErrorKind::BufferOverflow);
    EXPECT_EQ(classify_send_failure(10, "Failed to send audio chunk"), AudioErrorKind::ProcessingFailed);
    EXPECT_TRUE(logs.contains("Failed to send audio chunk: queue full"));
}

}  // namespace
}  // namespace velmaris::audio

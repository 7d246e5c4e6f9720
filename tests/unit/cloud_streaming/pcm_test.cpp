/*
 * Checks the float to 16-bit PCM resampler used for cloud streaming and the rule that decides
 * whether a streaming error may be retried.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cloud_streaming/pcm.hpp"
#include "cloud_streaming/pump.hpp"

namespace velmaris::cloud_streaming {
namespace {

// Reads little-endian byte pairs back into samples. An odd trailing byte is dropped.
std::vector<std::int16_t> as_samples(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

// Output samples are input times 16000 over the rate, at two bytes each: 4800 at 48 kHz gives 1600
// samples, or 3200 bytes. One sample at 48 kHz gives none while two give one, so the count rounds
// rather than floors. A rate of zero gives nothing.
TEST(Pcm16, OutputLengthFollowsTheRateRatio) {
    struct Case {
        std::size_t samples;
        std::uint32_t rate;
        std::size_t bytes;
    };
    const Case cases[] = {{4800, 48000, 3200}, {480, 48000, 320}, {441, 44100, 320}, {1600, 16000, 3200},
                          {1, 48000, 0},       {2, 48000, 2},     {0, 48000, 0},     {100, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(resample_to_pcm16(std::vector<float>(c.samples, 0.1f), c.rate, 16000).size(), c.bytes)
            << c.samples << " at " << c.rate;
}

// Values are clamped to plus or minus 1, scaled by 32767 and truncated toward zero, so 0.5 gives
// 16383. -1.5 gives -32767, and NaN gives 0.
TEST(Pcm16, ClampsScalesAndTruncates) {
    const std::vector<float> values{1.5f, -1.5f, 0.5f, NAN, -0.5f, 0.0f};
    EXPECT_EQ(as_samples(resample_to_pcm16(values, 16000, 16000)),
              (std::vector<std::int16_t>{32767, -32767, 16383, 0, -16383, 0}));
    // Little-endian bytes.
    EXPECT_EQ(resample_to_pcm16(std::vector<float>{0.5f}, 16000, 16000), (std::vector<std::uint8_t>{0xFF, 0x3F}));
}

// Twelve inputs give four outputs, taken from inputs 0, 3, 6 and 9. The expected values use the
// same float steps.
TEST(Pcm16, FromFortyEightKilohertzEveryThirdSampleIsKept) {
    std::vector<float> ramp;
    for (int i = 0; i < 12; ++i) ramp.push_back(static_cast<float>(i) / 100.0f);
    const auto out = as_samples(resample_to_pcm16(ramp, 48000, 16000));
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], static_cast<std::int16_t>(static_cast<float>(3 * i) / 100.0f * 32767.0f));
}

TEST(Pcm16, InterpolatesBetweenNeighbours) {
    // 8000 Hz up to 16000 Hz: every second output lies half-way.
    const auto out = as_samples(resample_to_pcm16(std::vector<float>{0.0f, 0.5f}, 8000, 16000));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], static_cast<std::int16_t>(0.25f * 32767.0f));
    EXPECT_EQ(out[2], 16383);
    EXPECT_EQ(out[3], 16383);  // past the end the last sample holds
}

// Codes 4401 and 4403 and HTTP 401 and 403 end the session, but only as whole digit runs. 14010
// and 44011 stay retryable, while "4401x" still ends it because the letter bounds the run. Empty
// text is retryable.
TEST(RetryableErrors, OnlyWholeRunsOfRefusedNumbersEndTheSession) {
    struct Case {
        const char* message;
        bool retryable;
    };
    const Case cases[] = {
        {"server closed connection (code 4401)", false},
        {"server closed connection (code 4403)", false},
        {"opening cloud streaming WebSocket: WebSocket upgrade at 127.0.0.1:9 refused with HTTP 401 Unauthorized", false},
        {"refused with HTTP 403 Forbidden", false},
        {"server closed connection (code 1000)", true},
        {"server closed connection (code 0)", true},
        {"error 14010", true},
        {"code 4401x", false},
        {"port 44011", true},
        {"upstream closed", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_retryable_error(c.message), c.retryable) << c.message;
}

}  // namespace
}  // namespace velmaris::cloud_streaming

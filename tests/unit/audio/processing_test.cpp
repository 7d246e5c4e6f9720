/*
 * Checks the sample-level audio helpers: how the resampler picks its settings from the rate ratio,
 * one-shot and chunked rate conversion, channel downmixing and mixing, the first-order high-pass
 * filter, and the loudness normalizer with its gain cap and delayed peak limiter. Generated sine
 * tones are checked by zero-crossing frequency and peak level, leaving out the first and last 100
 * ms of converted audio. A second block covers batch statistics over timed entries and the reuse
 * rules of the audio buffer pool.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_processing.hpp"
#include "audio/loudness_normalizer.hpp"
#include "audio/resampler.hpp"
#include "support/capture_recorder.hpp"

namespace velmaris::audio {
namespace {

using testing::peak;
using testing::sine;
using testing::zero_crossing_frequency;

// Ratios of 2 and above get sinc length 512 with cubic interpolation, 1.5 gets 384 cubic, the
// small 48000/44100 step gets 256 linear, 1.0 and 48000/88200 share the 384 linear downsampling
// settings, and 0.5 gets 512 cubic; in every row the oversampling factor equals the sinc length
// and the cutoff is 0.95.
TEST(Resampler, SettingsByRatio) {
    struct Row {
        double ratio;
        unsigned sinc;
        Interpolation interpolation;
        std::string_view label;
    };
    const std::vector<Row> rows = {
        {3.0, 512, Interpolation::Cubic, "High-quality upsampling (sinc_len=512, Cubic interpolation)"},
        {2.0, 512, Interpolation::Cubic, "High-quality upsampling (sinc_len=512, Cubic interpolation)"},
        {1.5, 384, Interpolation::Cubic, "Moderate upsampling (sinc_len=384, Cubic)"},
        {48000.0 / 44100.0, 256, Interpolation::Linear, "Small upsampling (sinc_len=256, Linear)"},
        {1.0, 384, Interpolation::Linear, "Moderate downsampling (sinc_len=384, Linear)"},
        {48000.0 / 88200.0, 384, Interpolation::Linear, "Moderate downsampling (sinc_len=384, Linear)"},
        {0.5, 512, Interpolation::Cubic, "Anti-aliased downsampling (sinc_len=512, Cubic)"},
    };
    for (const auto& row : rows) {
        auto choice = choose_resampler_settings(row.ratio);
        EXPECT_EQ(choice.settings.sinc_length, row.sinc) << row.ratio;
        EXPECT_EQ(choice.settings.oversampling_factor, row.sinc) << row.ratio;
        EXPECT_EQ(choice.settings.interpolation, row.interpolation) << row.ratio;
        EXPECT_FLOAT_EQ(choice.settings.cutoff, 0.95f);
        EXPECT_EQ(choice.label, row.label) << row.ratio;
    }
}

TEST(Resampler, OneShotRows) {
    // An empty input converts to an empty output, and equal rates return the input sample for
    // sample.
    EXPECT_TRUE(resample_audio({}, 16000, 48000)->empty());
    const auto tone = sine(440.0, 0.5, 1.0, 48000);
    EXPECT_EQ(*resample_audio(tone, 48000, 48000), tone);

    struct Row {
        std::uint32_t from, to;
    };
    for (auto [from, to] : std::vector<Row>{{16000, 48000}, {22050, 48000}, {44100, 48000}, {96000, 48000}}) {
        const auto in = sine(440.0, 0.5, 1.0, from);
        auto out = resample_audio(in, from, to);
        ASSERT_TRUE(out);
        // Worked length: one second at 22050 Hz converted to 48000 Hz should give 22050 × 48000 /
        // 22050 = 48000 samples, within 2.
        const double expected = static_cast<double>(in.size()) * to / from;
        EXPECT_NEAR(static_cast<double>(out->size()), expected, 2.0) << from;
        // Frequency and level survive the conversion.
        std::vector<float> middle(out->begin() + to / 10, out->end() - to / 10);
        EXPECT_NEAR(zero_crossing_frequency(middle, to), 440.0, 1.0) << from;
        EXPECT_NEAR(peak(middle), 0.5f, 0.01f) << from;
    }
    // Refused rates come back unchanged.
    EXPECT_EQ(resample_or_passthrough(tone, 0, 48000), tone);
}

TEST(Resampler, PersistentConverterWorksInFixedChunks) {
    // A ratio of zero or below is refused at creation.
    EXPECT_FALSE(create_resampler(0.0, {}, 512));
    EXPECT_FALSE(create_resampler(-1.0, {}, 512));
    auto resampler = create_resampler(48000.0 / 16000.0, choose_resampler_settings(3.0).settings, 512);
    ASSERT_TRUE(resampler);
    const auto in = sine(440.0, 0.5, 1.0, 16000);
    // The output buffer is sized by max_output so any single 512-sample call fits.
    std::vector<float> out, chunk((*resampler)->max_output());
    // Only whole 512-sample blocks are fed: 16000 samples make 31 of them and the last 128 are
    // left out.
    for (std::size_t i = 0; i + 512 <= in.size(); i += 512) {
        auto n = (*resampler)->process({in.data() + i, 512}, chunk);
        ASSERT_TRUE(n);
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    // The converter accepts only its fixed block size, so a 100-sample call fails.
    EXPECT_FALSE((*resampler)->process({in.data(), 100}, chunk));
    std::vector<float> middle(out.begin() + 4800, out.end() - 4800);
    EXPECT_NEAR(zero_crossing_frequency(middle, 48000), 440.0, 1.0);
    // All but the converter's own latency has come out.
    EXPECT_GT(out.size(), 31u * 512 * 3 - 4000);
}

TEST(Mixing, DownmixAndMix) {
    // Stereo is averaged per frame, (0.2 + 0.4) / 2 = 0.3 and (1.0 + 0.0) / 2 = 0.5, and the lone
    // trailing 0.6 is still divided by two, giving 0.3.
    EXPECT_EQ(downmix_to_mono(std::vector<float>{0.2f, 0.4f, 1.0f, 0.0f, 0.6f}, 2),
              (std::vector<float>{0.3f, 0.5f, 0.3f}));
    EXPECT_FLOAT_EQ(downmix_to_mono(std::vector<float>{0.3f, 0.6f, 0.9f}, 3).at(0), 0.6f);
    // With one channel the samples come back as they are.
    EXPECT_EQ(downmix_to_mono(std::vector<float>{0.25f, -0.5f}, 1), (std::vector<float>{0.25f, -0.5f}));

    struct Row {
        std::vector<float> a, b, mixed;
    };
    // Sums clip at ±1, and where the second channel is longer its extra samples pass through
    // unchanged.
    const std::vector<Row> rows = {
        {{0.8f}, {0.7f}, {1.0f}},
        {{-0.8f}, {-0.7f}, {-1.0f}},
        {{0.25f}, {0.5f}, {0.75f}},
        {{0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f, 0.4f, -0.3f}, {0.3f, 0.3f, 0.3f, 0.4f, -0.3f}},
        {{}, {}, {}},
    };
    for (const auto& row : rows) {
        auto mixed = mix_channels(row.a, row.b);
        ASSERT_EQ(mixed.size(), row.mixed.size());
        for (std::size_t i = 0; i < mixed.size(); ++i) EXPECT_FLOAT_EQ(mixed[i], row.mixed[i]);
    }
}

// For a step input the first output is alpha and the second alpha squared, 0.9896366² ≈ 0.9793806,
// since each further constant sample scales the previous output by alpha.
TEST(HighPass, StepResponseDecaysByAlpha) {
    HighPassFilter filter(80.0f, 48000);
    EXPECT_NEAR(filter.alpha(), 0.9896366f, 1e-6f);
    auto first = filter.process_copy(std::vector<float>{1.0f, 1.0f});
    EXPECT_NEAR(first[0], 0.9896366f, 1e-6f);
    EXPECT_NEAR(first[1], 0.9793806f, 1e-6f);
    // The memory carries over between calls; a constant decays towards 0.
    auto later = filter.process_copy(std::vector<float>(4800, 1.0f));
    // The filter's memory carries into the next call, so its first output continues from the
    // second one above; after 4800 more samples alpha to that power is far below 1e-4.
    EXPECT_NEAR(later[0], 0.9793806f * filter.alpha(), 1e-5f);
    EXPECT_LT(std::fabs(later.back()), 1e-4f);
    EXPECT_TRUE(filter.process_copy({}).empty());
}

// The amplitude of a 1 kHz sine measuring `lufs` (a full-scale one measures -3.01 LUFS).
float sine_amplitude_for(double lufs) { return static_cast<float>(std::pow(10.0, (lufs + 3.0103) / 20.0)); }

// The rows fit a -23 LUFS target: a -13 LUFS tone needs -10 dB, a gain of 10^(-10/20) ≈ 0.316, a
// -23 LUFS tone needs none, and -45 LUFS would need +22 dB but is held at +20 dB, a gain of
// exactly 10.
TEST(LoudnessNormalizer, GainTowardsTarget) {
    struct Row {
        double lufs;
        float gain;
        float tolerance;
    };
    // -45 LUFS would need +22 dB: capped at +20 dB.
    for (const auto& row : std::vector<Row>{{-45.0, 10.0f, 0.0f}, {-13.0, 0.316f, 0.01f}, {-23.0, 1.0f, 0.03f}}) {
        // A fresh mono 48 kHz normalizer per row keeps gain from carrying over between rows.
        auto normalizer = LoudnessNormalizer::create(1, 48000);
        ASSERT_TRUE(normalizer);
        // Two seconds of a 1 kHz tone at the row's loudness are processed before the gain is read.
        auto tone = sine(1000.0, sine_amplitude_for(row.lufs), 2.0, 48000);
        (*normalizer)->process(tone);
        EXPECT_NEAR((*normalizer)->gain(), row.gain, row.tolerance) << row.lufs;
    }
}

TEST(LoudnessNormalizer, SilenceStaysSilentAtUnityGain) {
    auto normalizer = LoudnessNormalizer::create(1, 48000);
    ASSERT_TRUE(normalizer);
    std::vector<float> silence(48000, 0.0f);
    (*normalizer)->process(silence);
    // With silence the gain stays at unity and no sample is raised above zero.
    EXPECT_FLOAT_EQ((*normalizer)->gain(), 1.0f);
    EXPECT_EQ(peak(silence), 0.0f);
}

TEST(LoudnessNormalizer, LimitsToTheCeilingAfterTheDelay) {
    auto normalizer = LoudnessNormalizer::create(1, 48000);
    ASSERT_TRUE(normalizer);
    // The limiter delays its output by 480 samples, 10 ms at 48 kHz.
    EXPECT_EQ((*normalizer)->delay(), 480u);
    std::vector<float> block(1024, 0.0f);
    block[10] = 1.0f;
    block[20] = -0.95f;
    block[30] = 0.5f;
    (*normalizer)->process(block);
    // Each input sample reappears 479 samples later; peaks beyond the ceiling are clamped to
    // ±kCeiling while 0.5 passes unchanged.
    EXPECT_FLOAT_EQ(block[10 + 479], LoudnessNormalizer::kCeiling);
    EXPECT_FLOAT_EQ(block[20 + 479], -LoudnessNormalizer::kCeiling);
    EXPECT_FLOAT_EQ(block[30 + 479], 0.5f);
    // Output before the delayed spikes stays zero.
    for (std::size_t i = 0; i < 479; ++i) ASSERT_EQ(block[i], 0.0f) << i;
    // A normalizer with zero channels is refused.
    EXPECT_FALSE(LoudnessNormalizer::create(0, 48000));
}

}  // namespace
}  // namespace velmaris::audio

#include "audio/batch_statistics.hpp"
#include "audio/buffer_pool.hpp"

namespace velmaris::audio {
namespace {

// An empty list gives default statistics; a single entry spans no time, so its rate is 0.
TEST(BatchStatistics, SumsRatesAndMeans) {
    EXPECT_EQ(batch_statistics({}), BatchStatistics{});
    const auto t0 = std::chrono::steady_clock::now();
    auto one = batch_statistics({{t0, 3, 1.5, 0.5f}});
    EXPECT_EQ(one.elapsed, std::chrono::nanoseconds(0));
    EXPECT_EQ(one.entries_per_second, 0.0);
    EXPECT_EQ(one.count_sum, 3u);
    auto four = batch_statistics({{t0, 1, 1.0, 0.25f},
                                  {t0 + std::chrono::milliseconds(500), 2, 2.0, 0.5f},
                                  {t0 + std::chrono::milliseconds(1000), 3, 3.0, 0.75f},
                                  {t0 + std::chrono::milliseconds(2000), 4, 4.0, 1.0f}});
    EXPECT_EQ(four.elapsed, std::chrono::seconds(2));
    EXPECT_EQ(four.entries, 4u);
    EXPECT_EQ(four.count_sum, 10u);
    EXPECT_DOUBLE_EQ(four.quantity_sum, 10.0);
    // Four entries over the 2 s from first to last time give 4 / 2 = 2 entries per second, and the
    // values average (0.25 + 0.5 + 0.75 + 1.0) / 4 = 0.625.
    EXPECT_DOUBLE_EQ(four.entries_per_second, 2.0);
    EXPECT_DOUBLE_EQ(four.value_mean, 0.625);
}

// acquire hands out a buffer with room for at least 1024 samples; give_back keeps its storage, and
// the next acquire returns that same storage emptied.
TEST(AudioBufferPool, ReusesBuffersUntilReleased) {
    AudioBufferPool pool(1024, 2);
    auto a = pool.acquire();
    EXPECT_GE(a.capacity(), 1024u);
    a.assign(100, 0.5f);
    const float* storage = a.data();
    pool.give_back(std::move(a));
    auto b = pool.acquire();
    EXPECT_EQ(b.data(), storage);  // the same storage, emptied
    EXPECT_TRUE(b.empty());
    pool.give_back(std::move(b));
    // A buffer smaller than the pool's size is not kept, so one buffer stays pooled.
    pool.give_back(std::vector<float>(10));  // too small to keep
    EXPECT_EQ(pool.pooled(), 1u);
    EXPECT_EQ(pool.created(), 1u);
    // release drops the kept buffers and resets both counters to zero.
    pool.release();
    EXPECT_EQ(pool.pooled(), 0u);
    EXPECT_EQ(pool.created(), 0u);
}

}  // namespace
}  // namespace velmaris::audio

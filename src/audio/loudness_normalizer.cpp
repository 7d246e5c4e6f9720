/*
 * Applies the loudness normalizer one sample at a time. Each input sample goes into a 512-sample
 * block for libebur128, and every full block updates the gain toward -23 LUFS. The gained sample
 * then enters a ring of sample_rate/100 slots, together with the limiting factor it needs. The
 * output is the slot the ring position reaches next. The whole path runs in place on the caller's
 * span.
 */
#include "audio/loudness_normalizer.hpp"

#include <algorithm>
#include <cmath>

#include <ebur128.h>

#include "core/log.hpp"

namespace velmaris::audio {

core::Result<std::unique_ptr<LoudnessNormalizer>> LoudnessNormalizer::create(std::uint32_t channels,
                                                                             std::uint32_t sample_rate) {
    // Zero channels or a zero rate are turned away here, before libebur128 is asked to build a
    // meter.
    if (channels == 0 || sample_rate == 0) {
        return core::fail("Failed to create EBU R128 normalizer: invalid channel count or sample rate");
    }
    // The histogram keeps the gated measurement in fixed memory, so adding
    // frames never allocates on the device thread.
    ebur128_state* meter = ebur128_init(channels, sample_rate,
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
    if (!meter) return core::fail("Failed to create EBU R128 normalizer: the meter could not be initialised");
    // The constructor is private, so create() is the only way to get an instance, and each
    // instance holds a live meter.
    return std::unique_ptr<LoudnessNormalizer>(new LoudnessNormalizer(meter, sample_rate));
}

LoudnessNormalizer::LoudnessNormalizer(void* meter, std::uint32_t sample_rate)
    : meter_(meter), analysis_(kAnalysisBlock) {
    // Example at 48000 Hz: d = 480 slots. A sample written now comes out 479 calls later, because
    // the read takes the slot after the one just written.
    const std::size_t d = sample_rate / 100;
    // Below 200 Hz, d is forced to 1. The position then stays at 0, and each sample is read back
    // the moment it is written, with no delay.
    delay_.assign(d < 2 ? 1 : d, 0.0f);
    factors_.assign(delay_.size(), 1.0f);
}

namespace {
// meter_ is stored untyped; this casts it back to the libebur128 state.
ebur128_state* state_of(void* meter) { return static_cast<ebur128_state*>(meter); }
}  // namespace

LoudnessNormalizer::~LoudnessNormalizer() {
    ebur128_state* state = state_of(meter_);
    // ebur128_destroy takes the address of the pointer, so a local copy is passed rather than
    // meter_ itself.
    ebur128_destroy(&state);
}

void LoudnessNormalizer::measure() {
    int rc = ebur128_add_frames_float(state_of(meter_), analysis_.data(), analysed_);
    // The count is reset before rc is checked, so a block the meter refused is dropped and not
    // retried.
    analysed_ = 0;
    if (rc != EBUR128_SUCCESS) {
        core::log::warn("app_lib::audio::audio_processing", "Failed to add frames to EBU R128: error {}", rc);
        return;
    }
    double loudness = 0.0;
    if (ebur128_loudness_global(state_of(meter_), &loudness) != EBUR128_SUCCESS) return;
    // The gain changes only for a finite, negative reading. A reading with nothing above the gate
    // is not finite, so the previous gain is kept.
    if (std::isfinite(loudness) && loudness != 0.0 && loudness < 0.0) {
        const double difference = -23.0 - loudness;
        // Example: -33 LUFS gives a difference of 10, so the gain is 10^0.5 ≈ 3.16. -13 LUFS gives
        // 0.316. The cap of 10 is +20 dB.
        gain_ = std::min(std::pow(10.0f, static_cast<float>(difference) / 20.0f), 10.0f);
    }
}

void LoudnessNormalizer::process(std::span<float> samples) {
    const std::size_t d = delay_.size();
    for (float& x : samples) {
        analysis_[analysed_++] = x;
        // The raw sample is measured before the gain is applied, so the meter sees the input
        // loudness, not the output.
        if (analysed_ == kAnalysisBlock) measure();
        const float y = x * gain_;
        delay_[position_] = y;
        // Example: |y| = 1.2 gives 0.891/1.2 ≈ 0.743, which brings that sample exactly to the
        // ceiling.
        factors_[position_] = std::fabs(y) > kCeiling ? kCeiling / std::fabs(y) : 1.0f;
        position_ = (position_ + 1) % d;
        x = delay_[position_] * factors_[position_];
    }
}

}  // namespace velmaris::audio

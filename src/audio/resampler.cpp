/*
 * Converts mono float audio between sample rates with libsoxr, either in one shot over a whole
 * buffer or through a Resampler that streams fixed-size chunks. Both paths pick quality the same
 * way: choose_resampler_settings maps the target/source ratio to a settings row, and soxr_recipe
 * turns that row's sinc length into a soxr recipe. create_resampler checks its inputs, builds the
 * soxr handle and passes ownership to the Resampler, whose destructor deletes it.
 * resample_or_passthrough wraps the one-shot path so that any failure yields a copy of the input.
 */
#include "audio/resampler.hpp"

#include <cmath>

#include <soxr.h>

#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::audio_processing";

// The sinc length picks soxr's quality: longer filters, steeper and quieter.
unsigned long soxr_recipe(const ResamplerSettings& settings) {
    // Only the sinc length is read. The table's rows use 512, 384 or 256, so they map to VHQ, HQ
    // and MQ respectively.
    if (settings.sinc_length >= 512) return SOXR_VHQ;
    if (settings.sinc_length >= 384) return SOXR_HQ;
    return SOXR_MQ;
}

// The input rate is 1.0 and the output rate is `ratio`, so only the ratio matters. The converter
// has one channel of interleaved float32 and one thread. On failure soxr's message goes to *error
// and null comes back.
soxr_t new_soxr(double ratio, const ResamplerSettings& settings, std::string* error) {
    soxr_error_t err = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(soxr_recipe(settings), 0);
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t soxr = soxr_create(1.0, ratio, 1, &err, &io, &quality, &runtime);
    if (err) {
        *error = err;
        return nullptr;
    }
    return soxr;
}

}  // namespace

// Rows are tried from the highest ratio down, and the first match wins. For 16 kHz to 48 kHz, r =
// 3.0 gives 512/Cubic. For 44.1 kHz to 48 kHz, r ≈ 1.09 gives 256/Linear. For 48 kHz to 16 kHz, r
// ≈ 0.33 gives 512/Cubic. r = 1.0 exactly fails `r > 1.0`, so it lands on the 384/Linear
// downsampling row.
ResamplerChoice choose_resampler_settings(double r) {
    auto row = [](unsigned sinc, Interpolation interpolation, std::string_view label, std::string_view name) {
        // The oversampling factor is set equal to the sinc length, and the cutoff is fixed at
        // 0.95.
        return ResamplerChoice{ResamplerSettings{sinc, 0.95f, sinc, interpolation}, label, name};
    };
    if (r >= 2.0) {
        return row(512, Interpolation::Cubic, "High-quality upsampling (sinc_len=512, Cubic interpolation)",
                   "High-quality upsampling");
    }
    if (r >= 1.5) return row(384, Interpolation::Cubic, "Moderate upsampling (sinc_len=384, Cubic)", "Moderate upsampling");
    if (r > 1.0) return row(256, Interpolation::Linear, "Small upsampling (sinc_len=256, Linear)", "Small upsampling");
    if (r > 0.5) {
        return row(384, Interpolation::Linear, "Moderate downsampling (sinc_len=384, Linear)", "Moderate downsampling");
    }
    return row(512, Interpolation::Cubic, "Anti-aliased downsampling (sinc_len=512, Cubic)", "Anti-aliased downsampling");
}

// max_output_ is the nominal output per chunk plus 64 samples of headroom. For example, a
// 1024-sample chunk at ratio 3.0 gives 3072 + 64 = 3136.
Resampler::Resampler(void* soxr, double ratio, std::size_t chunk_size)
    : soxr_(soxr),
      ratio_(ratio),
      chunk_size_(chunk_size),
      max_output_(static_cast<std::size_t>(std::ceil(static_cast<double>(chunk_size) * ratio)) + 64) {}

Resampler::~Resampler() { soxr_delete(static_cast<soxr_t>(soxr_)); }

core::Result<std::unique_ptr<Resampler>> create_resampler(double ratio, const ResamplerSettings& settings,
                                                          std::size_t chunk_size) {
    // The negated comparison also rejects NaN, since NaN > 0 is false; isfinite rejects
    // infinities.
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return core::fail("Invalid resampling ratio: " + std::to_string(ratio));
    if (chunk_size == 0) return core::fail("Invalid resampler chunk size: 0");
    std::string error;
    soxr_t soxr = new_soxr(ratio, settings, &error);
    if (!soxr) return core::fail("Failed to create resampler: " + error);
    return std::unique_ptr<Resampler>(new Resampler(soxr, ratio, chunk_size));
}

core::Result<std::size_t> Resampler::process(std::span<const float> chunk, std::span<float> out) {
    // A chunk of any other length fails before soxr is called.
    if (chunk.size() != chunk_size_) {
        return core::fail("Resampler expects chunks of " + std::to_string(chunk_size_) + " samples, got " +
                          std::to_string(chunk.size()));
    }
    std::size_t used = 0;
    std::size_t produced = 0;
    // The output capacity is the smaller of the caller's span and max_output_, so a short span
    // caps the write. The count produced may differ from chunk size × ratio from call to call.
    soxr_error_t err = soxr_process(static_cast<soxr_t>(soxr_), chunk.data(), chunk.size(), &used, out.data(),
                                    std::min(out.size(), max_output_), &produced);
    if (err) return core::fail(std::string("Resampling failed: ") + err);
    return produced;
}

core::Result<std::vector<float>> resample_audio(std::span<const float> samples, std::uint32_t source_rate,
                                                std::uint32_t target_rate) {
    // Equal rates return a copy before the zero-rate check, so two equal rates of 0 also copy.
    if (samples.empty()) return std::vector<float>{};
    if (source_rate == target_rate) return std::vector<float>(samples.begin(), samples.end());
    if (source_rate == 0 || target_rate == 0) return core::fail("Invalid resampling ratio: sample rate 0");
    const double r = static_cast<double>(target_rate) / static_cast<double>(source_rate);
    auto choice = choose_resampler_settings(r);
    core::log::debug(kTarget, "{}: {}Hz → {}Hz (ratio: {:.2f}x)", choice.short_name, source_rate, target_rate, r);
    // The buffer is sized ceil(n × r) + 1 and trimmed to what soxr produced. For example, 1000
    // samples at r = 3.0 get 3001 slots.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(static_cast<double>(samples.size()) * r)) + 1);
    std::size_t produced = 0;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(soxr_recipe(choice.settings), 0);
    // The one-shot call takes both rates directly and uses the same quality table as the streaming
    // converter.
    soxr_error_t err = soxr_oneshot(source_rate, target_rate, 1, samples.data(), samples.size(), nullptr, out.data(),
                                    out.size(), &produced, &io, &quality, nullptr);
    if (err) return core::fail(std::string("Resampling failed: ") + err);
    out.resize(produced);
    core::log::debug(kTarget, "Resampling complete: {} samples → {} samples", samples.size(), out.size());
    return out;
}

// The failure is logged only at debug level, and the caller gets an unchanged copy.
std::vector<float> resample_or_passthrough(std::span<const float> samples, std::uint32_t source_rate,
                                           std::uint32_t target_rate) {
    auto out = resample_audio(samples, source_rate, target_rate);
    if (out) return std::move(*out);
    core::log::debug(kTarget, "Resampling failed: {}, returning original audio", out.error().message);
    return std::vector<float>(samples.begin(), samples.end());
}

}  // namespace velmaris::audio

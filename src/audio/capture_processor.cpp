/*
 * Turns raw device buffers from one capture stream into pipeline chunks. Integer formats are
 * converted to float, one slice at a time, into a scratch buffer; float input is read in place.
 * Each slice is down-mixed to mono, resampled when the device rate differs from the pipeline rate,
 * high-passed and normalised for microphones, and delivered to the target with a running chunk
 * number. Stream errors are classified and reported to the same target.
 */
#include "audio/capture_processor.hpp"

#include <algorithm>
#include <cstring>

#include "audio/device_detection.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::pipeline";

// Scales each integer sample to float; for example, an I16 value of 16384 becomes about 0.5.
template <class T>
void convert_integers(const void* data, std::size_t offset, std::size_t count, float scale, float* out) {
    const T* in = static_cast<const T*>(data) + offset;
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) * scale;
}

}  // namespace

CaptureProcessor::CaptureProcessor(SharedDevice device, std::shared_ptr<CaptureTarget> target,
                                   std::uint32_t sample_rate, std::uint16_t channels, DeviceRole role)
    : device_(std::move(device)),
      target_(std::move(target)),
      sample_rate_(sample_rate),
      channels_(channels == 0 ? 1 : channels),
      role_(role) {
    const std::string& name = device_->name;
    // The detected connection type is used only in the log lines below.
    const auto type = connection_type_name(detect_device_type(name, 512, sample_rate_));
    const auto role_text = stream_role_name(role_);
    // A reported rate of 0 is divided as 1, so the ratio stays finite.
    const double ratio = static_cast<double>(kPipelineRate) / static_cast<double>(sample_rate_ == 0 ? 1 : sample_rate_);
    const auto choice = choose_resampler_settings(ratio);
    if (!needs_resampling()) {
        core::log::info(kTarget, "✅ [{}] Audio device '{}' ({}) uses {} Hz (matches pipeline)", role_text, name, type,
                        sample_rate_);
    } else {
        core::log::warn(kTarget, "⚠️ SAMPLE RATE MISMATCH DETECTED ⚠️");
        core::log::warn(kTarget, "🔄 [{}] Audio device '{}' ({}) reports {} Hz (pipeline expects {} Hz)", role_text,
                        name, type, sample_rate_, kPipelineRate);
        core::log::warn(kTarget, "🔄 Automatic resampling will be applied: {} Hz → {} Hz", sample_rate_, kPipelineRate);
        core::log::info(kTarget, "   Resampling strategy: {}", choice.label);
    }

    if (role_ == DeviceRole::System) {
        core::log::info(kTarget, "ℹ️ System audio '{}' captured raw (no enhancement)", name);
    } else {
        core::log::info(kTarget, "ℹ️ RNNoise noise suppression DISABLED for microphone '{}' (flag: RNNOISE_APPLY_ENABLED=false)",
                        name);
        core::log::info(kTarget, "   Whisper handles noise well internally - RNNoise is optional");
        // Only microphones get the 80 Hz high-pass and, if it can be created, the loudness
        // normaliser. If the normaliser fails, normalizer_ stays empty and samples pass through
        // unnormalised.
        high_pass_.emplace(80.0f, kPipelineRate);
        core::log::info(kTarget, "✅ High-pass filter initialized for microphone '{}' (cutoff: 80 Hz)", name);
        auto normalizer = LoudnessNormalizer::create(1, kPipelineRate);
        if (normalizer) {
            normalizer_ = std::move(*normalizer);
            core::log::info(kTarget, "✅ EBU R128 normalizer initialized for microphone '{}' (target: -23 LUFS)", name);
        } else {
            core::log::warn(kTarget, "⚠️ Failed to create normalizer for microphone: {}, normalization disabled",
                            normalizer.error().message);
        }
    }

    if (needs_resampling()) {
        // If the persistent resampler cannot be made, resampler_ stays empty and resample() uses
        // the per-call fallback instead.
        auto resampler = create_resampler(ratio, choice.settings, kChunkSize);
        if (resampler) {
            resampler_ = std::move(*resampler);
            core::log::info(kTarget, "✅ Persistent resampler initialized for '{}' ({}Hz → {}Hz, chunk_size={})", name,
                            sample_rate_, kPipelineRate, kChunkSize);
            core::log::info(kTarget, "   Buffering enabled for variable-size chunks (e.g., 320, 512, 1024, etc.)");
        } else {
            core::log::warn(kTarget, "⚠️ Failed to create persistent resampler: {}, will use fallback",
                            resampler.error().message);
        }
    }

    // Sized for the largest slice: kSliceFrames frames of channels_ samples, and kSliceFrames mono
    // samples after down-mixing.
    converted_.resize(kSliceFrames * channels_);
    mono_.resize(kSliceFrames);
    if (resampler_) {
        // pending_ holds at most kChunkSize − 1 leftover samples plus one new slice. resampled_
        // has room for every whole chunk that can then be processed, plus one more.
        pending_.resize(kSliceFrames + kChunkSize);
        const std::size_t chunks = (kSliceFrames + kChunkSize) / kChunkSize + 1;
        resampled_.resize(chunks * resampler_->max_output());
    }
}

void CaptureProcessor::handle_buffer(const RawBuffer& buffer) {
    // Float buffers go straight to handle_samples without a copy, and the recording check happens
    // there.
    if (buffer.format == SampleFormat::F32) {
        handle_samples({static_cast<const float*>(buffer.data), buffer.samples});
        return;
    }
    // Nothing is converted while the target is not recording, so samples that arrive then are
    // dropped.
    if (!target_->is_recording()) return;
    const std::size_t slice = kSliceFrames * channels_;
    // Slices hold whole frames of channels_ samples. A buffer of 2.5 slices yields two full slices
    // and a final half slice.
    for (std::size_t offset = 0; offset < buffer.samples; offset += slice) {
        const std::size_t count = std::min(slice, buffer.samples - offset);
        convert_slice(buffer, offset, count);
        process_slice({converted_.data(), count});
    }
}

void CaptureProcessor::handle_samples(std::span<const float> interleaved) {
    if (!target_->is_recording()) return;
    const std::size_t slice = kSliceFrames * channels_;
    for (std::size_t offset = 0; offset < interleaved.size(); offset += slice) {
        process_slice(interleaved.subspan(offset, std::min(slice, interleaved.size() - offset)));
    }
}

void CaptureProcessor::convert_slice(const RawBuffer& buffer, std::size_t offset, std::size_t count) {
    float* out = converted_.data();
    switch (buffer.format) {
        case SampleFormat::I8: convert_integers<std::int8_t>(buffer.data, offset, count, 1.0f / 127.0f, out); break;
        case SampleFormat::I16: convert_integers<std::int16_t>(buffer.data, offset, count, 1.0f / 32767.0f, out); break;
        case SampleFormat::I32:
            convert_integers<std::int32_t>(buffer.data, offset, count, 1.0f / 2147483648.0f, out);
            break;
        default: std::fill_n(out, count, 0.0f); break;  // refused when the stream is built
    }
}

std::span<float> CaptureProcessor::resample(std::span<const float> mono) {
    if (!resampler_) {
        // Without a persistent resampler, each slice is converted on its own into fallback_, and
        // the returned span views fallback_ until the next call.
        fallback_ = resample_or_passthrough(mono, sample_rate_, kPipelineRate);
        return fallback_;
    }
    // New mono samples are appended after the leftovers from earlier slices. Only whole kChunkSize
    // blocks are resampled, and the remainder is moved to the front for the next call.
    std::copy(mono.begin(), mono.end(), pending_.begin() + static_cast<std::ptrdiff_t>(pending_count_));
    pending_count_ += mono.size();
    std::size_t produced = 0;
    std::size_t consumed = 0;
    while (pending_count_ - consumed >= kChunkSize) {
        auto out = resampler_->process({pending_.data() + consumed, kChunkSize},
                                       {resampled_.data() + produced, resampled_.size() - produced});
        consumed += kChunkSize;
        // A failed block is still counted as consumed, so it is discarded, while the output from
        // earlier blocks in this call is kept.
        if (!out) {
            core::log::warn(kTarget, "⚠️ Persistent resampler processing failed: {}", out.error().message);
            break;
        }
        produced += *out;
    }
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(consumed),
              pending_.begin() + static_cast<std::ptrdiff_t>(pending_count_), pending_.begin());
    pending_count_ -= consumed;
    return {resampled_.data(), produced};
}

void CaptureProcessor::process_slice(std::span<const float> interleaved) {
    const std::size_t frames = downmix_into(interleaved, channels_, mono_);
    std::span<float> samples{mono_.data(), frames};
    if (needs_resampling()) {
        samples = resample(samples);
        if (samples.empty()) return;  // waiting for a full resampler chunk
    }
    if (role_ == DeviceRole::Microphone) {
        if (high_pass_) high_pass_->process(samples);
        if (normalizer_) normalizer_->process(samples);
    }
    CapturedChunk chunk;
    chunk.role = role_;
    chunk.samples = samples;
    // The counter advances only for delivered chunks, so a slice still waiting on the resampler
    // takes no number.
    chunk.chunk_id = chunk_counter_.fetch_add(1, std::memory_order_relaxed);
    chunk.sample_rate = (needs_resampling() ? kPipelineRate : sample_rate_);
    // device_samples counts the slice's interleaved input samples, before down-mixing and
    // resampling.
    chunk.device_samples = interleaved.size();
    target_->deliver(chunk);
}

std::shared_ptr<CaptureProcessor> create_capture_processor(SharedDevice device, std::shared_ptr<CaptureTarget> target,
                                                           std::uint32_t sample_rate, std::uint16_t channels,
                                                           DeviceRole role) {
    return std::make_shared<CaptureProcessor>(std::move(device), std::move(target), sample_rate, channels, role);
}

// Every error reaches report_error with its kind. The extra log lines only mark a disconnect, or
// StreamFailed text that lacks "stream" or "failed".
void handle_stream_error(CaptureProcessor& processor, std::string_view error) {
    const std::string& name = processor.device().name;
    core::log::error(kTarget, "Audio stream error for {}: {}", name, error);
    const auto kind = classify_stream_error(error);
    if (kind == AudioErrorKind::DeviceDisconnected) {
        core::log::warn(kTarget, "🔌 Device disconnect detected for: {}", name);
    } else if (kind == AudioErrorKind::StreamFailed) {
        // This lower-casing is byte-wise and separate from the lower-casing inside
        // classify_stream_error.
        std::string lower(error);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.find("stream") == std::string::npos || lower.find("failed") == std::string::npos) {
            core::log::warn(kTarget, "Unknown audio error: {}", error);
        }
    }
    processor.target().report_error(kind);
}

}  // namespace velmaris::audio

/*
 * Implements the single-producer, single-consumer frame ring for the dictation microphone.
 * push_block cuts each device block into pieces the mono buffer can hold, down-mixes each with
 * block_to_mono, resamples to 16 kHz 16-bit and feeds the sample bytes one at a time into the open
 * frame; each filled frame is copied into slot written_ modulo the slot count. written_ and read_
 * only grow, and their difference is the number of waiting frames.
 */
#include "dictation/mic_frames.hpp"

#include <algorithm>

#include "dictation/mic_stream.hpp"

namespace velmaris::dictation::session {
namespace {
constexpr std::uint32_t kServiceRate = 16000;

// F32 samples take four bytes; I16 and U16 take two.
std::size_t sample_bytes(audio::SampleFormat format) { return format == audio::SampleFormat::F32 ? 4 : 2; }
}  // namespace

MicFrames::MicFrames(std::uint32_t source_rate, std::uint16_t channels, std::size_t slots, std::size_t mono_capacity)
    : source_rate_(source_rate),
      channels_(std::max<std::uint16_t>(channels, 1)),
      mono_(std::max<std::size_t>(mono_capacity, 1)),
      slots_(std::max<std::size_t>(slots, 1)) {}

void MicFrames::push_block(const audio::RawBuffer& block) {
    // Whole channel groups per piece, so a piece never splits one.
    const std::size_t piece = mono_.size() * channels_;
    const auto* bytes = static_cast<const std::uint8_t*>(block.data);
    for (std::size_t offset = 0; offset < block.samples; offset += piece) {
        const audio::RawBuffer part{bytes + offset * sample_bytes(block.format),
                                    std::min(piece, block.samples - offset), block.format};
        const auto count = block_to_mono(part, channels_, mono_);
        records::for_each_pcm16_sample(std::span<const float>(mono_.data(), count), source_rate_, kServiceRate,
                                       [this](std::int16_t value) {
                                           const auto bits = static_cast<std::uint16_t>(value);
                                           // Low byte first, so frames carry little-endian PCM.
                                           push_byte(static_cast<std::uint8_t>(bits & 0xFF));
                                           push_byte(static_cast<std::uint8_t>(bits >> 8));
                                       });
    }
}

void MicFrames::push_byte(std::uint8_t byte) {
    open_[open_fill_++] = byte;
    if (open_fill_ == open_.size()) publish_open_frame();
}

void MicFrames::publish_open_frame() {
    open_fill_ = 0;
    const auto written = written_.load(std::memory_order_relaxed);
    // With 64 slots, written 70 and read 6 the ring is full, so the new frame is dropped instead
    // of overwriting one the consumer may still be copying.
    if (written - read_.load(std::memory_order_acquire) >= slots_.size()) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    slots_[written % slots_.size()] = open_;
    // Release pairs with pop's acquire, so the slot's bytes are visible before the count.
    written_.store(written + 1, std::memory_order_release);
}

bool MicFrames::pop(Frame& out) {
    const auto read = read_.load(std::memory_order_relaxed);
    if (read == written_.load(std::memory_order_acquire)) return false;
    out = slots_[read % slots_.size()];
    // Tells the producer, through its acquire, that this slot may be reused.
    read_.store(read + 1, std::memory_order_release);
    return true;
}

}  // namespace velmaris::dictation::session

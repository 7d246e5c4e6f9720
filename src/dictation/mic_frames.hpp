// The dictation microphone's hand-off from the device thread to the capture
// thread. The device side converts each block (down-mix, 16 kHz, 16-bit),
// fills 3200-byte frames and publishes them into a fixed ring of slots; the
// capture thread takes them out and passes them on. Every buffer is made up
// front, so a device block costs no allocation and no lock; when the ring is
// full (nobody took frames for the ring's length of audio) the newest frame
// is dropped and counted.
//
// Thread-safety: one producer (push_block) and one consumer (pop, dropped);
// partial() only once the producer has stopped.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/devices/platform/audio_backend.hpp"
#include "records/shared_helpers.hpp"

namespace velmaris::dictation::session {

class MicFrames {
public:
    using Frame = std::array<std::uint8_t, records::kPcmFrameBytes>;

    // Blocks come at `source_rate` with `channels` interleaved channels; the
    // ring holds `slots` whole frames; larger blocks are converted in pieces
    // of `mono_capacity` samples per channel.
    MicFrames(std::uint32_t source_rate, std::uint16_t channels, std::size_t slots, std::size_t mono_capacity);

    // Device thread.
    void push_block(const audio::RawBuffer& block);

    // Capture thread: copies the oldest whole frame into `out`; false when none is waiting.
    bool pop(Frame& out);
    // Frames lost to a full ring since the start.
    std::size_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    // The bytes of the frame not yet filled (after the device stopped).
    std::span<const std::uint8_t> partial() const { return {open_.data(), open_fill_}; }

private:
    void push_byte(std::uint8_t byte);
    void publish_open_frame();

    std::uint32_t source_rate_;
    std::uint16_t channels_;
    std::vector<float> mono_;
    Frame open_{};
    std::size_t open_fill_ = 0;

    std::vector<Frame> slots_;
    std::atomic<std::size_t> written_{0};  // frames published (producer)
    std::atomic<std::size_t> read_{0};     // frames taken (consumer)
    std::atomic<std::size_t> dropped_{0};
};

}  // namespace velmaris::dictation::session

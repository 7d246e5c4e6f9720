// The dictation microphone: the chosen input device (the default one when
// the name is unknown) as 16-bit mono PCM at 16000 Hz, cut into 3200-byte
// frames that go to the connection task as they fill.
//
// One capture at a time, on a thread "dictation-mic". The device callback
// converts, down-mixes and resamples each block on its own into preallocated
// frames (see mic_frames.hpp); the capture thread passes them to the sink.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "audio/devices/platform/audio_backend.hpp"
#include "core/result.hpp"

namespace velmaris::dictation::session {

// Receives one frame, on the capture thread; answers false once nobody listens any more.
using FrameSink = std::function<bool(std::vector<std::uint8_t>)>;

// Stops a running capture first; waits up to the start limit for the device.
// Errors: "no microphone input device available", "mic config unavailable: …",
// "unsupported mic sample format: …", "failed to open mic stream: …",
// "failed to start mic stream: …", "mic stream did not start within 5s".
core::Status start_mic_stream(const std::optional<std::string>& device_name, FrameSink sink);
// Stops the capture, if any, and waits for its thread (the last frame is sent first).
void stop_mic_stream();
bool mic_stream_running();

// How long a start may take (5 s; tests shorten it).
void set_mic_start_limit(std::chrono::milliseconds limit);

// One device block as mono floats: I16 / 32767, U16 (s − 32768) / 32768, F32
// as is; channels averaged, an incomplete last group dropped. `out` must have
// room for samples / channels values; answers how many were written.
std::size_t block_to_mono(const audio::RawBuffer& block, std::uint16_t channels, std::span<float> out);

}  // namespace velmaris::dictation::session

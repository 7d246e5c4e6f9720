/*
 * Keeps the transcription route in one process-wide atomic, so any thread can set or read it
 * without a lock.
 */
#include "audio/transcription/router.hpp"

#include <atomic>

#include "core/log.hpp"

namespace velmaris::audio::transcription_router {
namespace {
std::atomic<std::uint8_t>& route() {
    static std::atomic<std::uint8_t> value{static_cast<std::uint8_t>(TranscriptionMode::Local)};
    return value;
}
}  // namespace

// Any value other than Cloud displays as "Local".
std::string_view display_name(TranscriptionMode mode) { return mode == TranscriptionMode::Cloud ? "Cloud" : "Local"; }

void set_mode(TranscriptionMode mode) {
    // The previous value is discarded; a reader on another thread sees either the old or the new
    // mode, never a torn one.
    route().exchange(static_cast<std::uint8_t>(mode));
    core::log::info("app_lib::audio::transcription::router", "🎙️ Transcription mode set to: {}", display_name(mode));
}

TranscriptionMode mode() { return static_cast<TranscriptionMode>(route().load()); }

}  // namespace velmaris::audio::transcription_router

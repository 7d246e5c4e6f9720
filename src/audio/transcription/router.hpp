// The process-wide transcription route: Local (at start) or Cloud. The page
// sets it; every stop, a force reset and a streaming session that gives up
// set it back to Local.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmaris::audio::transcription_router {

enum class TranscriptionMode : std::uint8_t { Local = 0, Cloud = 1 };

std::string_view display_name(TranscriptionMode mode);

// Stores the mode and logs it, also when it did not change.
void set_mode(TranscriptionMode mode);
TranscriptionMode mode();

}  // namespace velmaris::audio::transcription_router

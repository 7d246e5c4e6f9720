// How the capture callbacks classify what went wrong: a stream's error
// callback text, and a chunk the recording state refused. Both log as the
// capture intake does; the caller reports the kind to the recording state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "audio/audio_error.hpp"

namespace velmaris::audio {

// Matched case-insensitively, first matching rule wins; an unknown text is
// a failed stream (with a warning).
AudioErrorKind classify_stream_error(std::string_view device_name, std::string_view error_text);

// None when the pipeline was simply not ready yet (nothing to report).
std::optional<AudioErrorKind> classify_send_failure(std::uint64_t chunk_id, std::string_view error_text);

}  // namespace velmaris::audio

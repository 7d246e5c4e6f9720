// Speaker labels and the speaker-labelled transcript text.
//
// Speaker identifiers come from the capture channels ("SPEAKER_00" is the
// microphone, "SYSTEM_AUDIO" the system output) and from diarisation (single
// letters, identifiers ending in a number). A meeting may map them to display
// names in its `speaker_names` JSON object. Identifiers are compared after a
// Unicode White_Space trim, case-sensitively. Every function here is total.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace velmaris::records {

// A JSON object: speaker identifier -> display name. Members whose value is
// not a string are ignored when labels are made.
using SpeakerNames = core::Json;

// The stored column text as a map; none for absent, blank or malformed text,
// a value that is not an object, or an empty object.
std::optional<SpeakerNames> parse_speaker_names(const std::optional<std::string>& stored);

// The mapped name (trimmed, when not blank), else default_speaker_label().
std::string speaker_display_name(std::string_view speaker_id, const std::optional<SpeakerNames>& names);

// "System Audio", "You", "Speaker A", "Speaker 12" or "Speaker <id>".
std::string default_speaker_label(std::string_view speaker_id);

struct TranscriptLine {
    std::optional<std::string> speaker_id;
    std::string text;
};

// One line per row, "<label>: <text>" or the bare text when the row has no
// (or a blank) speaker; lines joined by "\n", none after the last.
std::string format_transcript_with_speakers(const std::vector<TranscriptLine>& rows,
                                            const std::optional<SpeakerNames>& names);

}  // namespace velmaris::records

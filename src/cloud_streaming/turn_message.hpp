// The service's turn messages, and the live transcript segment that each
// finished, formatted turn becomes.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud_streaming/error_chain.hpp"
#include "cloud_streaming/transcript_update.hpp"
#include "core/record.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::cloud_streaming {

struct TurnWord {
    double start = 0;  // milliseconds from the first audio of the connection
    double end = 0;
};

struct TurnMessage {
    std::string type;
    std::optional<std::string> transcript;
    bool end_of_turn = false;
    bool turn_is_formatted = false;
    std::optional<std::vector<TurnWord>> words;
    std::optional<std::string> speaker_label;
};

// Error "parsing Turn JSON" over the reader's message.
std::expected<TurnMessage, ErrorChain> parse_turn_message(std::string_view text);

// The update a message makes, or none (other kinds, unfinished or
// unformatted turns, blank text). Takes a sequence number only when it makes one.
std::optional<TranscriptUpdate> transcript_update_for(const TurnMessage& turn, const std::string& meeting_id,
                                                      double time_offset, std::chrono::system_clock::time_point now);

// Parses one text frame of the service and emits `transcript-update` for a
// finished, formatted turn. `time_offset`: seconds of audio the session sent
// on its earlier connections.
std::expected<void, ErrorChain> handle_turn_message(framework::App& app, const std::string& meeting_id,
                                                    std::string_view text, double time_offset);

// "HH:MM:SS" of the UTC time of day; before 1970 counts as midnight.
std::string utc_time_of_day(std::chrono::system_clock::time_point now);

// The service's speaker label as the update carries it: none for a blank
// label or "unknown" in any letter case.
std::optional<std::string> speaker_from_label(const std::optional<std::string>& label);

}  // namespace velmaris::cloud_streaming

VEL_DESCRIBE_RECORD(velmaris::cloud_streaming::TurnWord, "TurnWord", defaulted("start", &S::start),
                    defaulted("end", &S::end));
VEL_DESCRIBE_RECORD(velmaris::cloud_streaming::TurnMessage, "TurnMessage", required("type", &S::type),
                    optional("transcript", &S::transcript), defaulted("end_of_turn", &S::end_of_turn),
                    defaulted("turn_is_formatted", &S::turn_is_formatted), optional("words", &S::words),
                    optional("speaker_label", &S::speaker_label));

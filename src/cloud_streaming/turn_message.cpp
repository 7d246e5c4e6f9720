/*
 * Turns one text frame from the transcription service into a `transcript-update` event.
 * handle_turn_message parses the frame with parse_turn_message, then asks transcript_update_for
 * whether the message yields an update, and emits only when it does. transcript_update_for fills
 * the update's times from the word timings plus the session's offset, its speaker from
 * speaker_from_label and its clock text from utc_time_of_day. It draws a number from the one
 * process-wide transcript_sequence counter.
 */
#include "cloud_streaming/turn_message.hpp"

#include <cmath>

#include <fmt/format.h>

#include "core/unicode.hpp"
#include "framework/app.hpp"

namespace velmaris::cloud_streaming {

// A function-local static is initialised on first use. Every caller in the process shares it, and
// fetch_add hands each update a distinct number even across threads.
std::atomic<std::uint64_t>& transcript_sequence() {
    static std::atomic<std::uint64_t> sequence{0};
    return sequence;
}

std::expected<TurnMessage, ErrorChain> parse_turn_message(std::string_view text) {
    auto turn = core::record::from_text<TurnMessage>(text);
    if (!turn) return std::unexpected(ErrorChain::of(turn.error().message).under("parsing Turn JSON"));
    return std::move(*turn);
}

std::string utc_time_of_day(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Times before the epoch give a negative count, which is clamped to 0 so the text reads
    // "00:00:00".
    const auto s = static_cast<std::uint64_t>(seconds < 0 ? 0 : seconds);
    // Example: 3725 seconds past midnight gives 3725/3600 = 1, (3725/60)%60 = 2 and 3725%60 = 5,
    // so "01:02:05".
    return fmt::format("{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60);
}

std::optional<std::string> speaker_from_label(const std::optional<std::string>& label) {
    if (!label) return std::nullopt;
    // Only a seven-character label can spell "unknown". The ASCII lower-casing makes "UNKNOWN" and
    // "Unknown" match, and leaves other bytes as they are.
    if (label->size() == 7) {
        std::string lower;
        for (char c : *label) lower.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
        if (lower == "unknown") return std::nullopt;
    }
    // A label of only whitespace counts as no speaker. Any other label is returned untrimmed.
    if (core::unicode::trim(*label).empty()) return std::nullopt;
    return label;
}

std::optional<TranscriptUpdate> transcript_update_for(const TurnMessage& turn, const std::string& meeting_id,
                                                      double time_offset, std::chrono::system_clock::time_point now) {
    if (turn.type != "Turn" || !turn.end_of_turn || !turn.turn_is_formatted) return std::nullopt;
    if (!turn.transcript || core::unicode::trim(*turn.transcript).empty()) return std::nullopt;

    double start = 0;
    double end = 0;
    // Word times are milliseconds within this connection, so they are converted to seconds and
    // shifted by the earlier connections' audio. Example: offset 12.5, first start 1500 and last
    // end 4200 give start 14.0, end 16.7 and duration 2.7. Without words, both times stay 0.
    if (turn.words && !turn.words->empty()) {
        start = time_offset + turn.words->front().start / 1000.0;
        end = time_offset + turn.words->back().end / 1000.0;
    }
    TranscriptUpdate update;
    update.meeting_id = meeting_id;
    update.text = *turn.transcript;
    update.speaker_id = speaker_from_label(turn.speaker_label);
    // The counter advances only after every filter above has passed, so skipped messages consume
    // no number.
    update.sequence_id = transcript_sequence().fetch_add(1);
    update.timestamp = utc_time_of_day(now);
    update.chunk_start_time = start;
    update.audio_start_time = start;
    update.audio_end_time = end;
    const double duration = end - start;
    // A NaN or negative span, for example a last word ending before the first word starts, is
    // reported as 0.
    update.duration = std::isnan(duration) || duration < 0 ? 0.0 : duration;
    return update;
}

std::expected<void, ErrorChain> handle_turn_message(framework::App& app, const std::string& meeting_id,
                                                    std::string_view text, double time_offset) {
    auto turn = parse_turn_message(text);
    if (!turn) return std::unexpected(std::move(turn).error());
    auto update = transcript_update_for(*turn, meeting_id, time_offset, std::chrono::system_clock::now());
    // A message that makes no update is not an error, so the frame counts as handled.
    if (!update) return {};
    if (auto sent = app.events().emit(kTranscriptUpdateEvent, *update); !sent)
        return std::unexpected(ErrorChain::of(sent.error().message));
    return {};
}

}  // namespace velmaris::cloud_streaming

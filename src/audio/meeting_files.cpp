/*
 * Turns recording metadata and saved transcript segments into the JSON written to the meeting
 * folder, plus the UTC timestamp text those files carry.
 */
#include "audio/meeting_files.hpp"

#include "database/datetime_text.hpp"

namespace velmaris::audio {
namespace {

core::Json optional_text(const std::optional<std::string>& value) {
    // An absent value becomes an explicit JSON null, so the key still appears.
    return value ? core::Json(*value) : core::Json(nullptr);
}

}  // namespace

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    auto seconds = since_epoch / 1'000'000'000;
    auto nanos = since_epoch % 1'000'000'000;
    // Division truncates toward zero, so times before the epoch are moved down one second.
    // Example: -1.5 s gives seconds -1 and nanos -500000000, which become -2 s and +500000000 ns.
    if (nanos < 0) {
        nanos += 1'000'000'000;
        --seconds;
    }
    return database::datetime_text::format({seconds, static_cast<std::uint32_t>(nanos)}, "+00:00");
}

core::Json metadata_json(const RecordingMetadata& m) {
    // Every metadata key is always written, and absent values appear as null.
    core::Json devices = core::Json::object();
    devices["microphone"] = optional_text(m.devices.microphone);
    devices["system_audio"] = optional_text(m.devices.system_audio);
    core::Json out = core::Json::object();
    out["version"] = m.version;
    out["meeting_id"] = optional_text(m.meeting_id);
    out["meeting_name"] = optional_text(m.meeting_name);
    out["created_at"] = m.created_at;
    out["completed_at"] = optional_text(m.completed_at);
    out["duration_seconds"] = m.duration_seconds ? core::Json(*m.duration_seconds) : core::Json(nullptr);
    out["devices"] = std::move(devices);
    out["audio_file"] = m.audio_file;
    out["transcript_file"] = m.transcript_file;
    out["sample_rate"] = m.sample_rate;
    out["status"] = m.status;
    return out;
}

core::Json transcripts_json(const std::vector<SavedSegment>& segments, const std::string& last_updated) {
    core::Json list = core::Json::array();
    for (const auto& s : segments) {
        core::Json item = core::Json::object();
        item["audio_end_time"] = s.audio_end_time;
        item["audio_start_time"] = s.audio_start_time;
        item["confidence"] = static_cast<double>(s.confidence);
        item["display_time"] = s.display_time;
        item["duration"] = s.duration;
        item["id"] = s.id;
        item["sequence_id"] = s.sequence_id;
        // Unlike the metadata's nulls, a missing speaker_id leaves the key out of that segment
        // entirely.
        if (s.speaker_id) item["speaker_id"] = *s.speaker_id;
        item["text"] = s.text;
        list.push_back(std::move(item));
    }
    core::Json out = core::Json::object();
    out["last_updated"] = last_updated;
    out["segments"] = std::move(list);
    // total_segments is the count of the segments passed in, and version is always the fixed text
    // "1.0".
    out["total_segments"] = segments.size();
    out["version"] = "1.0";
    return out;
}

std::string meeting_file_text(const core::Json& value) { return core::to_pretty_text(value); }

}  // namespace velmaris::audio

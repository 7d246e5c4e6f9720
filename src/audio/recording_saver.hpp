// The recording saver: keeps the folder of one recording on disk.
//
// At start it creates the meeting folder (with `.checkpoints` and a first
// `metadata.json`) and answers the sender on which the audio pipeline
// delivers every mixed window; a thread of its own hands the windows to the
// checkpoint writer. While the meeting runs it keeps the live transcript and
// rewrites `transcripts.json` after every change. At stop it drains every
// window that was delivered, has the checkpoints joined into `audio.mp4`,
// writes the transcript a last time, completes `metadata.json` and emits
// `recording-saved`.
//
// How the recording control drives it:
//   RecordingSaver saver(get_default_recordings_folder(app.paths()));
//   saver.set_meeting_name(title);
//   ChunkSender to_saver = saver.start_accumulation();  // to the pipeline
//   saver.update_device_info(mic, system);             // after the streams open
//   saver.add_transcript_segment(segment);             // per transcript update
//   ... stop the pipeline (it lets go of the sender) ...
//   auto saved = saver.stop_and_save(app, duration);   // path of audio.mp4
//
// Thread-safety: every member may be called from any thread; stop_and_save
// once, after the pipeline has stopped.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_chunk.hpp"
#include "audio/channel_sender.hpp"
#include "audio/incremental_saver.hpp"
#include "audio/meeting_files.hpp"
#include "core/channel.hpp"
#include "core/result.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

class RecordingSaver {
public:
    // Meeting folders are made in `recordings_folder`.
    explicit RecordingSaver(std::filesystem::path recordings_folder);
    // Lets go of the audio still queued without saving; checkpoints stay on disk.
    ~RecordingSaver();
    RecordingSaver(const RecordingSaver&) = delete;
    RecordingSaver& operator=(const RecordingSaver&) = delete;

    void set_meeting_name(std::string name);

    // Never fails (problems are logged; without a meeting name, or when the
    // folder cannot be set up, the recording goes on without files).
    ChannelSender<AudioChunk> start_accumulation();

    void update_device_info(std::optional<std::string> microphone, std::optional<std::string> system_audio);

    // A segment with a kept `sequence_id` replaces that one in place.
    void add_transcript_segment(SavedSegment segment);
    std::vector<SavedSegment> get_transcript_segments() const;

    core::Status write_transcripts(const std::filesystem::path& folder);
    core::Status write_metadata(const std::filesystem::path& folder, const RecordingMetadata& metadata);

    // Answers the path of audio.mp4 (none when auto-save is off), or the
    // texts "No incremental saver initialized", "Failed to finalize audio: …",
    // "Failed to save transcripts: …", "Failed to update metadata: …".
    core::Result<std::optional<std::string>> stop_and_save(framework::App& app, std::optional<double> duration);

    // Receives the checkpoint writer's one-time warning.
    void set_warning_sink(std::function<void(const std::string&)> sink);

    std::optional<std::filesystem::path> meeting_folder() const;

private:
    void accumulate(std::shared_ptr<core::Channel<AudioChunk>> receiver);
    void finish_accumulation();

    const std::filesystem::path recordings_folder_;

    mutable std::mutex state_mutex_;  // the three below
    std::optional<RecordingMetadata> metadata_;
    std::optional<std::filesystem::path> meeting_folder_;
    std::optional<std::string> meeting_name_;

    mutable std::mutex segments_mutex_;
    std::vector<SavedSegment> segments_;

    std::mutex writer_mutex_;  // held for each chunk and for the whole finalization
    std::optional<IncrementalSaver> incremental_saver_;

    std::mutex warning_mutex_;
    std::function<void(const std::string&)> warning_sink_;

    // One writer at a time per file (each goes temporary file, then rename).
    std::mutex transcripts_file_mutex_;
    std::mutex metadata_file_mutex_;

    std::shared_ptr<core::Channel<AudioChunk>> chunk_channel_;
    std::thread accumulation_task_;
};

}  // namespace velmaris::audio

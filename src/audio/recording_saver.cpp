/*
 * Keeps one recording's folder on disk while audio and transcript arrive. start_accumulation sets
 * up the meeting folder, the checkpoint writer and the first metadata, then starts a thread that
 * drains a shared channel into that writer. The pipeline holds the sending end.
 * add_transcript_segment and update_device_info rewrite transcripts.json and metadata.json as
 * changes come. stop_and_save closes and drains the channel before finalizing the audio, then
 * writes the final transcript and metadata and emits recording-saved. Separate mutexes guard the
 * folder state, the segments, the writer, the warning sink and each file. No lock is held while
 * another is taken, except that the warning mutex is taken after the writer mutex is released.
 */
#include "audio/recording_saver.hpp"

#include <fmt/format.h>

#include "audio/recording_folders.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "framework/app.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_saver";

namespace fs = std::filesystem;

// A missing path becomes JSON null; bytes that are not valid UTF-8 are replaced, not rejected.
core::Json path_text(const std::optional<fs::path>& path) {
    return path ? core::Json(core::unicode::lossy_utf8(path->string())) : core::Json(nullptr);
}

// Produces "Some(x)" or "None"; used only in the log line after the metadata is completed.
std::string debug_optional(const std::optional<double>& value) {
    return value ? fmt::format("Some({})", core::format_double(*value)) : "None";
}

}  // namespace

RecordingSaver::RecordingSaver(fs::path recordings_folder) : recordings_folder_(std::move(recordings_folder)) {}

// Closes the channel and joins the thread, so the thread, which holds this, never outlives the
// saver. The writer is not finalized here.
RecordingSaver::~RecordingSaver() { finish_accumulation(); }

void RecordingSaver::set_meeting_name(std::string name) {
    std::lock_guard lock(state_mutex_);
    meeting_name_ = std::move(name);
}

ChannelSender<AudioChunk> RecordingSaver::start_accumulation() {
    core::log::info(kTarget, "Initializing incremental audio saver for recording");
    // Also makes a second start safe: the old thread is joined before chunk_channel_ is replaced.
    finish_accumulation();  // a receiver left by an earlier start is closed first
    // The channel is shared by the accumulation thread and the returned sender, so either side can
    // outlive the other.
    auto channel = std::make_shared<core::Channel<AudioChunk>>();
    chunk_channel_ = channel;

    // The name is copied under the lock, so the disk work below runs without holding state_mutex_.
    std::optional<std::string> name;
    {
        std::lock_guard lock(state_mutex_);
        name = meeting_name_;
    }
    if (name) {
        // Each VEL_TRY returns early on failure, so the writer and the folder state are stored
        // only after the folder, the writer and the first metadata.json all succeed.
        auto set_up = [&]() -> core::Status {
            auto folder = VEL_TRY(create_meeting_folder(recordings_folder_, *name));
            auto writer = VEL_TRY(IncrementalSaver::create(folder, kRecordingSampleRate));
            RecordingMetadata metadata;
            metadata.meeting_name = name;
            metadata.created_at = rfc3339_utc(std::chrono::system_clock::now());
            VEL_TRY_STATUS(write_metadata(folder, metadata));
            {
                std::lock_guard lock(writer_mutex_);
                // The writer is installed before the folder is published, so a chunk arriving once
                // the thread starts finds it in place.
                incremental_saver_.emplace(std::move(writer));
            }
            std::lock_guard lock(state_mutex_);
            meeting_folder_ = std::move(folder);
            metadata_ = std::move(metadata);
            return core::ok();
        };
        // Failure is only logged. The thread still starts, and each chunk then hits the "not
        // available" branch and is dropped.
        if (auto done = set_up()) core::log::info(kTarget, "Successfully initialized meeting folder structure");
        else core::log::error(kTarget, "Failed to initialize meeting folder: {}", done.error().message);
    }
    // The thread starts even without a meeting name; it captures this and its own reference to the
    // channel.
    accumulation_task_ = std::thread([this, channel] { accumulate(channel); });
    return ChannelSender<AudioChunk>(channel);
}

void RecordingSaver::accumulate(std::shared_ptr<core::Channel<AudioChunk>> receiver) {
    core::log::info(kTarget, "Recording saver accumulation task started (incremental mode)");
    // Every window the pipeline delivered is saved: the task ends only when
    // the channel is closed and drained.
    while (auto chunk = receiver->receive()) {
        std::optional<std::string> warning;
        {
            std::lock_guard lock(writer_mutex_);
            if (!incremental_saver_) {
                core::log::error(kTarget, "Incremental saver not available while accumulating");
                // The chunk is dropped; there is no writer to hand it to.
                continue;
            }
            if (auto added = incremental_saver_->add_chunk(std::move(chunk->samples)); !added)
                core::log::error(kTarget, "Failed to add chunk to incremental saver: {}", added.error().message);
            // The warning is taken under writer_mutex_ but passed on after it is released, so a
            // slow sink never holds up add_chunk or finalize.
            warning = incremental_saver_->take_pending_warning();
        }
        if (!warning) continue;
        std::lock_guard lock(warning_mutex_);
        if (warning_sink_) warning_sink_(*warning);
    }
    core::log::info(kTarget, "Recording saver accumulation task ended");
}

void RecordingSaver::finish_accumulation() {
    // Close must come before join: the thread blocks in receive until the channel is closed, so
    // joining first would never return.
    if (chunk_channel_) chunk_channel_->close();  // queued windows are still delivered
    if (accumulation_task_.joinable()) accumulation_task_.join();
    // Resetting makes a repeat call, such as from the destructor after stop_and_save, a no-op.
    chunk_channel_.reset();
}

void RecordingSaver::update_device_info(std::optional<std::string> microphone,
                                        std::optional<std::string> system_audio) {
    std::optional<RecordingMetadata> copy;
    std::optional<fs::path> folder;
    {
        std::lock_guard lock(state_mutex_);
        // Without metadata (no folder was set up) the device names are not kept at all.
        if (!metadata_) return;
        metadata_->devices.microphone = std::move(microphone);
        metadata_->devices.system_audio = std::move(system_audio);
        // A copy is taken under the lock and written outside it, so file I/O never holds
        // state_mutex_.
        copy = metadata_;
        folder = meeting_folder_;
    }
    if (!folder) return;
    if (auto written = write_metadata(*folder, *copy); !written)
        core::log::warn(kTarget, "Failed to update metadata with device info: {}", written.error().message);
}

core::Status RecordingSaver::write_metadata(const fs::path& folder, const RecordingMetadata& metadata) {
    // The text is built before the lock, so only the rename-based write is serialized.
    const auto text = meeting_file_text(metadata_json(metadata));
    std::lock_guard lock(metadata_file_mutex_);
    return core::write_file_atomically(folder / kMetadataFileName, text);
}

void RecordingSaver::add_transcript_segment(SavedSegment segment) {
    {
        std::lock_guard lock(segments_mutex_);
        // Linear search by sequence_id. For example, seq 7 arriving twice leaves one entry, in its
        // first position, holding the newer text.
        auto kept = std::find_if(segments_.begin(), segments_.end(),
                                 [&](const SavedSegment& s) { return s.sequence_id == segment.sequence_id; });
        if (kept != segments_.end()) {
            *kept = segment;
            core::log::info(kTarget, "Updated transcript segment {} (seq: {}) - total segments: {}", segment.id,
                            segment.sequence_id, segments_.size());
        } else {
            segments_.push_back(segment);
            core::log::info(kTarget, "Added new transcript segment {} (seq: {}) - total segments: {}", segment.id,
                            segment.sequence_id, segments_.size());
        }
    }
    // The whole file is rewritten after every change, and only once a meeting folder exists.
    if (auto folder = meeting_folder()) {
        if (auto written = write_transcripts(*folder); !written)
            core::log::warn(kTarget, "Failed to write incremental transcript update: {}", written.error().message);
    }
}

std::vector<SavedSegment> RecordingSaver::get_transcript_segments() const {
    std::lock_guard lock(segments_mutex_);
    return segments_;
}

core::Status RecordingSaver::write_transcripts(const fs::path& folder) {
    // A copy of the segments, so segments_mutex_ is not held during the file write.
    const auto segments = get_transcript_segments();
    core::log::info(kTarget, "Writing {} transcript segments to JSON", segments.size());
    std::lock_guard lock(transcripts_file_mutex_);
    // Taken under the file's lock, so a later write never carries an older stamp.
    const auto text = meeting_file_text(transcripts_json(segments, rfc3339_utc(std::chrono::system_clock::now())));
    const auto target = folder / kTranscriptsFileName;
    // A failed write is logged and returned. add_transcript_segment only warns on it, while
    // stop_and_save fails.
    if (auto written = core::write_file_atomically(target, text); !written) {
        core::log::error(kTarget, "Failed to write transcript temp file to {}: {}", target.string(),
                         written.error().message);
        return core::fail("Failed to write temp file: " + written.error().message);
    }
    core::log::info(kTarget, "✅ Successfully wrote transcripts.json with {} segments", segments.size());
    return core::ok();
}

core::Result<std::optional<std::string>> RecordingSaver::stop_and_save(framework::App& app,
                                                                       std::optional<double> duration) {
    core::log::info(kTarget, "Stopping recording saver - using incremental saving approach");
    // Draining first ensures every window already sent reaches the writer before finalize.
    finish_accumulation();

    // With auto-save off, the writer is not finalized, no event is emitted and the segments are
    // kept.
    const auto preferences = load_recording_preferences(recordings_folder_);
    if (!preferences.auto_save) {
        core::log::info(kTarget, "Auto-save disabled, skipping save");
        return std::optional<std::string>();
    }

    fs::path audio_path;
    {
        std::lock_guard lock(writer_mutex_);
        // Without a writer the save fails even if a meeting folder exists.
        if (!incremental_saver_) {
            core::log::error(kTarget, "No incremental saver initialized - cannot save recording");
            return core::fail("No incremental saver initialized");
        }
        // Finalize runs under writer_mutex_, which the drained thread no longer needs.
        auto finalized = incremental_saver_->finalize();
        if (!finalized) {
            core::log::error(kTarget, "❌ Failed to finalize incremental saver: {}", finalized.error().message);
            return core::fail("Failed to finalize audio: " + finalized.error().message);
        }
        audio_path = *finalized;
        core::log::info(kTarget, "✅ Successfully finalized audio: {}", audio_path.string());
    }

    std::optional<fs::path> folder;
    std::optional<RecordingMetadata> metadata;
    std::optional<std::string> name;
    {
        std::lock_guard lock(state_mutex_);
        folder = meeting_folder_;
        metadata = metadata_;
        name = meeting_name_;
    }
    // With no folder, the transcript and metadata steps are skipped and the event carries nulls
    // for the folder and transcript.
    if (folder) {
        if (auto written = write_transcripts(*folder); !written) {
            core::log::error(kTarget, "❌ Failed to write final transcripts: {}", written.error().message);
            return core::fail("Failed to save transcripts: " + written.error().message);
        }
        const auto transcript = *folder / kTranscriptsFileName;
        std::error_code ec;
        // The error code is ignored, so an I/O error during the check counts as a missing file and
        // fails the save.
        if (!fs::exists(transcript, ec)) {
            core::log::error(kTarget, "❌ Transcript file was not created at: {}", transcript.string());
            return core::fail("Transcript file verification failed");
        }
        core::log::info(kTarget, "✅ Transcripts saved and verified at: {}", transcript.string());
    }
    if (folder && metadata) {
        auto completed = *metadata;
        completed.status = "completed";
        completed.completed_at = rfc3339_utc(std::chrono::system_clock::now());
        completed.duration_seconds = duration;
        // Without a given duration, the last segment in the list is used: the last one added,
        // unless a later update replaced a segment in place. For example, a last segment ending at
        // 312.5 gives 312.5 seconds.
        if (!duration) {
            const auto segments = get_transcript_segments();
            if (!segments.empty()) completed.duration_seconds = segments.back().audio_end_time;
        }
        if (auto written = write_metadata(*folder, completed); !written) {
            core::log::error(kTarget, "❌ Failed to update metadata to completed: {}", written.error().message);
            return core::fail("Failed to update metadata: " + written.error().message);
        }
        core::log::info(kTarget, "✅ Metadata updated with duration: {}s", debug_optional(completed.duration_seconds));
    }

    core::Json payload = core::Json::object();
    payload["audio_file"] = core::unicode::lossy_utf8(audio_path.string());
    payload["meeting_folder"] = path_text(folder);
    payload["meeting_name"] = name ? core::Json(*name) : core::Json(nullptr);
    payload["transcript_file"] = path_text(folder ? std::optional(*folder / kTranscriptsFileName) : std::nullopt);
    // The audio is already saved, so a failed emit only warns.
    if (auto emitted = app.events().emit("recording-saved", std::move(payload)); !emitted)
        core::log::warn(kTarget, "Failed to emit recording-saved event: {}", emitted.error().message);

    {
        // Segments are cleared only on this full-success path; every earlier failure return keeps
        // them.
        std::lock_guard lock(segments_mutex_);
        segments_.clear();
    }
    return std::optional<std::string>(audio_path.string());
}

void RecordingSaver::set_warning_sink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(warning_mutex_);
    warning_sink_ = std::move(sink);
}

std::optional<fs::path> RecordingSaver::meeting_folder() const {
    std::lock_guard lock(state_mutex_);
    return meeting_folder_;
}

}  // namespace velmaris::audio

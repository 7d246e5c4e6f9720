// The program's meeting saver: the recording manager's saver interface served
// by RecordingSaver, which writes the meeting folder (checkpoints, audio.mp4,
// transcripts.json, metadata.json) in the recordings folder.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/meeting_saver.hpp"
#include "audio/recording_saver.hpp"
#include "core/paths.hpp"

namespace velmaris::audio {

class FileMeetingSaver final : public MeetingSaver {
public:
    explicit FileMeetingSaver(std::filesystem::path recordings_folder);

    void set_meeting_name(std::optional<std::string> name) override;
    std::optional<std::string> meeting_name() const override;
    std::optional<std::filesystem::path> meeting_folder() const override;
    // The stop reports a failed save itself; the reporter is kept for parity.
    void set_save_failed_reporter(SaveFailedReporter reporter) override;
    ChunkSender start_accumulation() override;
    void update_device_info(const std::optional<std::string>& microphone,
                            const std::optional<std::string>& system) override;
    void add_transcript_segment(SavedTranscriptSegment segment) override;
    std::vector<SavedTranscriptSegment> get_transcript_segments() const override;
    core::Result<std::optional<std::string>> stop_and_save(framework::App& app,
                                                           std::optional<double> active_seconds) override;

private:
    RecordingSaver saver_;
    mutable std::mutex mutex_;
    std::optional<std::string> meeting_name_;
    SaveFailedReporter reporter_;
};

// Every later recording saves through a FileMeetingSaver in the default
// recordings folder of `paths`.
void install_file_meeting_saver(const core::Paths& paths);

}  // namespace velmaris::audio

// What a recording needs of the saver that writes its meeting folder: the
// meeting's name and folder, the audio accumulation fed by the pipeline,
// the kept live transcript segments and the final save. The recording
// manager holds one per recording, made by the installed factory.
//
// Until a saver that writes files is installed, MemoryMeetingSaver serves:
// it keeps the name and the segments, drains the accumulated audio and
// saves nothing.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/pipeline.hpp"
#include "core/result.hpp"
#include "records/command_results.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

using records::SavedTranscriptSegment;
// Told the text of a failed save; may be called any number of times.
using SaveFailedReporter = std::function<void(const std::string& error)>;

class MeetingSaver {
public:
    virtual ~MeetingSaver() = default;

    virtual void set_meeting_name(std::optional<std::string> name) = 0;
    virtual std::optional<std::string> meeting_name() const = 0;
    // Present once start_accumulation created the meeting's folder.
    virtual std::optional<std::filesystem::path> meeting_folder() const = 0;
    virtual void set_save_failed_reporter(SaveFailedReporter reporter) = 0;

    // The sender through which the pipeline hands over the mixed audio.
    virtual ChunkSender start_accumulation() = 0;
    // The devices of the meeting, each only when that device was given.
    virtual void update_device_info(const std::optional<std::string>& microphone,
                                    const std::optional<std::string>& system) = 0;
    // Replaces the kept segment of the same sequence id in its place, or appends.
    virtual void add_transcript_segment(SavedTranscriptSegment segment) = 0;
    virtual std::vector<SavedTranscriptSegment> get_transcript_segments() const = 0;
    // Writes what is left; the saved file's path, or none when nothing was saved.
    virtual core::Result<std::optional<std::string>> stop_and_save(framework::App& app,
                                                                   std::optional<double> active_seconds) = 0;
};

// Given the folder the recording's meeting folder goes in (empty: the default one).
using MeetingSaverFactory = std::function<std::unique_ptr<MeetingSaver>(const std::filesystem::path& recordings_folder)>;

// The saver of every later recording; an empty factory restores the default.
void install_meeting_saver_factory(MeetingSaverFactory factory);
std::unique_ptr<MeetingSaver> make_meeting_saver(const std::filesystem::path& recordings_folder = {});

// Keeps name, reporter and segments in memory; the base of real savers too.
class MemoryMeetingSaver : public MeetingSaver {
public:
    ~MemoryMeetingSaver() override;

    void set_meeting_name(std::optional<std::string> name) override;
    std::optional<std::string> meeting_name() const override;
    std::optional<std::filesystem::path> meeting_folder() const override { return std::nullopt; }
    void set_save_failed_reporter(SaveFailedReporter reporter) override;
    // Drains the audio on its own thread until the pipeline lets go.
    ChunkSender start_accumulation() override;
    void update_device_info(const std::optional<std::string>&, const std::optional<std::string>&) override {}
    void add_transcript_segment(SavedTranscriptSegment segment) override;
    std::vector<SavedTranscriptSegment> get_transcript_segments() const override;
    // Waits for the accumulation to end; saves nothing.
    core::Result<std::optional<std::string>> stop_and_save(framework::App& app,
                                                           std::optional<double> active_seconds) override;

protected:
    SaveFailedReporter save_failed_reporter() const;
    void join_accumulation();

private:
    mutable std::mutex mutex_;
    std::optional<std::string> meeting_name_;
    SaveFailedReporter reporter_;
    std::vector<SavedTranscriptSegment> segments_;
    std::thread accumulation_;
};

}  // namespace velmaris::audio

/*
 * Adapts RecordingSaver to the MeetingSaver interface. Nearly every call is passed on unchanged,
 * while the meeting name and the save-failure reporter are also kept here under mutex_.
 * install_file_meeting_saver registers a factory that makes one such saver for each recording.
 */
#include "audio/file_meeting_saver.hpp"

#include <memory>
#include <utility>

#include "audio/recording_folders.hpp"

namespace velmaris::audio {

FileMeetingSaver::FileMeetingSaver(std::filesystem::path recordings_folder) : saver_(std::move(recordings_folder)) {}

void FileMeetingSaver::set_meeting_name(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    // Copied before *name is moved into the saver, so meeting_name() can still return it.
    meeting_name_ = name;
    // Without a name the saver writes no files; the recording still runs.
    if (name) saver_.set_meeting_name(std::move(*name));
}

std::optional<std::string> FileMeetingSaver::meeting_name() const {
    std::lock_guard lock(mutex_);
    return meeting_name_;
}

// The passed-on calls do not take mutex_, which guards only meeting_name_ and reporter_.
std::optional<std::filesystem::path> FileMeetingSaver::meeting_folder() const { return saver_.meeting_folder(); }

void FileMeetingSaver::set_save_failed_reporter(SaveFailedReporter reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

ChunkSender FileMeetingSaver::start_accumulation() { return saver_.start_accumulation(); }

void FileMeetingSaver::update_device_info(const std::optional<std::string>& microphone,
                                          const std::optional<std::string>& system) {
    saver_.update_device_info(microphone, system);
}

void FileMeetingSaver::add_transcript_segment(SavedTranscriptSegment segment) {
    saver_.add_transcript_segment(std::move(segment));
}

std::vector<SavedTranscriptSegment> FileMeetingSaver::get_transcript_segments() const {
    return saver_.get_transcript_segments();
}

core::Result<std::optional<std::string>> FileMeetingSaver::stop_and_save(framework::App& app,
                                                                         std::optional<double> active_seconds) {
    return saver_.stop_and_save(app, active_seconds);
}

void install_file_meeting_saver(const core::Paths& paths) {
    // paths is captured by value, so the factory stays valid after the caller's Paths is gone; an
    // empty folder selects the default recordings folder.
    install_meeting_saver_factory([paths](const std::filesystem::path& folder) {
        return std::make_unique<FileMeetingSaver>(folder.empty() ? get_default_recordings_folder(paths) : folder);
    });
}

}  // namespace velmaris::audio

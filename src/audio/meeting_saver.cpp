/*
 * Holds the process-wide saver factory in a mutex-guarded slot and implements the in-memory saver.
 * make_meeting_saver copies the factory out under the lock and calls it outside the lock, falling
 * back to MemoryMeetingSaver when none is installed. In MemoryMeetingSaver the name, reporter and
 * segments share one mutex. The accumulation thread only drains the audio channel. Both
 * start_accumulation and stop_and_save join the previous drain thread.
 */
#include "audio/meeting_saver.hpp"

#include <algorithm>
#include <atomic>

namespace velmaris::audio {
namespace {

// Reached through a function-local static, so the slot exists on first use whatever the static
// initialisation order of other files.
struct FactorySlot {
    std::mutex mutex;
    MeetingSaverFactory factory;
};

FactorySlot& factory_slot() {
    static FactorySlot slot;
    return slot;
}

}  // namespace

void install_meeting_saver_factory(MeetingSaverFactory factory) {
    auto& slot = factory_slot();
    std::lock_guard lock(slot.mutex);
    slot.factory = std::move(factory);
}

std::unique_ptr<MeetingSaver> make_meeting_saver(const std::filesystem::path& recordings_folder) {
    MeetingSaverFactory factory;
    {
        auto& slot = factory_slot();
        std::lock_guard lock(slot.mutex);
        // Copied under the lock and called after it is released, so a factory that installs
        // another factory does not re-lock the same mutex.
        factory = slot.factory;
    }
    if (factory) return factory(recordings_folder);
    return std::make_unique<MemoryMeetingSaver>();
}

MemoryMeetingSaver::~MemoryMeetingSaver() { join_accumulation(); }

void MemoryMeetingSaver::set_meeting_name(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    meeting_name_ = std::move(name);
}

std::optional<std::string> MemoryMeetingSaver::meeting_name() const {
    std::lock_guard lock(mutex_);
    return meeting_name_;
}

void MemoryMeetingSaver::set_save_failed_reporter(SaveFailedReporter reporter) {
    std::lock_guard lock(mutex_);
    reporter_ = std::move(reporter);
}

SaveFailedReporter MemoryMeetingSaver::save_failed_reporter() const {
    std::lock_guard lock(mutex_);
    return reporter_;
}

ChunkSender MemoryMeetingSaver::start_accumulation() {
    auto channel = make_channel<AudioChunk>();
    // Joins any earlier drain thread first, because assigning to a joinable std::thread terminates
    // the program; this waits until that earlier channel has ended.
    join_accumulation();
    accumulation_ = std::thread([receiver = channel.receiver] {
        // Loops until receive() yields nothing, which happens once the channel ends; each received
        // chunk is discarded.
        while (receiver->receive()) {
        }
    });
    return channel.sender;
}

void MemoryMeetingSaver::join_accumulation() {
    // Skips the join when called on the drain thread itself, where join would throw; after one
    // join the thread is no longer joinable, so later calls do nothing.
    if (accumulation_.joinable() && accumulation_.get_id() != std::this_thread::get_id()) accumulation_.join();
}

void MemoryMeetingSaver::add_transcript_segment(SavedTranscriptSegment segment) {
    std::lock_guard lock(mutex_);
    // Linear search by sequence_id: a resent segment with id 7 overwrites the kept one in its
    // position, so the order stays that of first arrival.
    auto same = std::find_if(segments_.begin(), segments_.end(),
                             [&](const SavedTranscriptSegment& kept) { return kept.sequence_id == segment.sequence_id; });
    if (same != segments_.end())
        *same = std::move(segment);
    else
        segments_.push_back(std::move(segment));
}

std::vector<SavedTranscriptSegment> MemoryMeetingSaver::get_transcript_segments() const {
    std::lock_guard lock(mutex_);
    return segments_;
}

core::Result<std::optional<std::string>> MemoryMeetingSaver::stop_and_save(framework::App&, std::optional<double>) {
    join_accumulation();
    // Blocks until the drain thread ends, then reports success with no path; the app and seconds
    // are not used.
    return std::optional<std::string>();
}

}  // namespace velmaris::audio

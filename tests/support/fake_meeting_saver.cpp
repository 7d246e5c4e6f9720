/*
 * A meeting saver for tests whose state is shared through a FakeSaverScript. ScopedFakeSaver
 * installs a factory that records the folder it was given and builds a FakeMeetingSaver on the
 * same script, and clears the factory on destruction. start_accumulation creates the meeting
 * folder and starts a thread that drains the chunk channel into the script's sample count;
 * stop_and_save joins that thread before it writes the file and emits the event.
 */
#include "support/fake_meeting_saver.hpp"

#include <fstream>

#include "audio/recording_folders.hpp"
#include "framework/app.hpp"

namespace velmaris::testing {

FakeMeetingSaver::~FakeMeetingSaver() {
    if (counter_.joinable()) counter_.join();
}

audio::ChunkSender FakeMeetingSaver::start_accumulation() {
    // The folder is named after the meeting, or "meeting" when there is none, passed through
    // sanitize_folder_name.
    const auto name = meeting_name().value_or("meeting");
    folder_ = script_->root / audio::sanitize_folder_name(name);
    std::filesystem::create_directories(*folder_);
    auto channel = audio::make_channel<audio::AudioChunk>();
    // The loop ends only when receive yields nothing, so the joins in stop_and_save and the
    // destructor wait for that.
    counter_ = std::thread([receiver = channel.receiver, script = script_] {
        while (auto chunk = receiver->receive()) script->samples += chunk->samples.size();
    });
    return channel.sender;
}

core::Result<std::optional<std::string>> FakeMeetingSaver::stop_and_save(framework::App& app, std::optional<double>) {
    if (counter_.joinable()) counter_.join();
    ++script_->saves;
    // The save is counted before the scripted failure, so failed saves still appear in `saves`,
    // but they write no file and emit nothing.
    if (script_->save_error) return core::fail(*script_->save_error);
    const auto file = *folder_ / "audio.mp4";
    // A placeholder of five bytes stands for the recording; the emit's result is discarded.
    std::ofstream(file) << "audio";
    (void)app.events().emit("recording-saved", core::Json{{"file_path", file.string()}});
    return std::optional<std::string>(file.string());
}

ScopedFakeSaver::ScopedFakeSaver(std::filesystem::path root) {
    script_->root = std::move(root);
    audio::install_meeting_saver_factory(
        [script = script_](const std::filesystem::path& folder) {
            std::lock_guard lock(script->mutex);
            script->last_given_folder = folder;
            return std::make_unique<FakeMeetingSaver>(script);
        });
}

ScopedFakeSaver::~ScopedFakeSaver() { audio::install_meeting_saver_factory(nullptr); }

}  // namespace velmaris::testing

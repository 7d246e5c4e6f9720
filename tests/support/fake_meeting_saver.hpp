// A meeting saver for tests: makes the meeting's folder under a root at the
// start of the accumulation, counts the accumulated samples, and at the
// save writes a small `audio.mp4` and emits `recording-saved` (or fails
// with a scripted text). Installed for the recordings of its lifetime.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "audio/meeting_saver.hpp"

namespace velmaris::testing {

struct FakeSaverScript {
    std::filesystem::path root;
    std::optional<std::string> save_error;  // the save fails with it
    std::atomic<std::uint64_t> samples{0};  // accumulated over all savers
    std::atomic<int> saves{0};
    // The recordings folder the last saver was made for (empty: the default).
    std::filesystem::path given_folder() const {
        std::lock_guard lock(mutex);
        return last_given_folder;
    }
    mutable std::mutex mutex;
    std::filesystem::path last_given_folder;
};

class FakeMeetingSaver final : public audio::MemoryMeetingSaver {
public:
    explicit FakeMeetingSaver(std::shared_ptr<FakeSaverScript> script) : script_(std::move(script)) {}
    ~FakeMeetingSaver() override;
    std::optional<std::filesystem::path> meeting_folder() const override { return folder_; }
    audio::ChunkSender start_accumulation() override;
    core::Result<std::optional<std::string>> stop_and_save(framework::App& app,
                                                           std::optional<double> active_seconds) override;

private:
    std::shared_ptr<FakeSaverScript> script_;
    std::optional<std::filesystem::path> folder_;
    std::thread counter_;
};

class ScopedFakeSaver {
public:
    explicit ScopedFakeSaver(std::filesystem::path root);
    ~ScopedFakeSaver();
    FakeSaverScript& script() { return *script_; }

private:
    std::shared_ptr<FakeSaverScript> script_ = std::make_shared<FakeSaverScript>();
};

}  // namespace velmaris::testing

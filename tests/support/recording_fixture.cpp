/*
 * Prepares and tears down the application for recording tests around process-wide recording state.
 * The constructor clears that state and places an AppState over the migrated database. The
 * destructor waits for queued work, stops any recording, waits again and clears once more. ok and
 * error call a command with a 30-second wait and check its outcome. progress_stages reads the
 * shutdown progress events.
 */
#include "support/recording_fixture.hpp"

#include "audio/device_recovery_task.hpp"
#include "audio/recording_globals.hpp"
#include "audio/recording_manager.hpp"
#include "audio/recording_stop.hpp"
#include "core/runtime.hpp"
#include "state.hpp"

namespace velmaris::testing {

RecordingFixture::RecordingFixture() {
    reset_recording_globals();
    app_.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()}));
}

RecordingFixture::~RecordingFixture() {
    settle();
    (void)audio::stop_recording(app_.app(), "");
    settle();
    reset_recording_globals();
}

void RecordingFixture::settle() { (void)core::runtime().wait_idle(std::chrono::seconds(10)); }

void RecordingFixture::reset_recording_globals() {
    audio::clear_recording_globals();
    audio::local_recording_active().store(false);
    // The manager is moved out under the slot lock and destroyed outside it, so its teardown does
    // not hold the slot mutex. The watchdogs are awaited only after that, since they end with the
    // manager.
    std::unique_ptr<audio::RecordingManager> manager;
    {
        auto& slot = audio::recording_manager_slot();
        std::lock_guard lock(slot.mutex);
        manager = std::move(slot.manager);
    }
    manager.reset();
    // A watchdog ends once its manager (and with it the device events) is gone.
    (void)audio::wait_for_device_recovery_watchdogs(std::chrono::seconds(10));
    std::optional<audio::TranscriptionTask> task;
    {
        auto& slot = audio::transcription_task_slot();
        std::lock_guard lock(slot.mutex);
        // std::exchange empties the slot under the lock; the thread is then joined outside the
        // lock.
        task = std::exchange(slot.task, std::nullopt);
    }
    if (task && task->thread.joinable()) task->thread.join();
}

core::Json RecordingFixture::ok(const std::string& name, core::Json args) {
    auto reply = app_.invoke(name, std::move(args), std::chrono::seconds(30));
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_TRUE(reply.ok) << name << ": " << reply.value.dump();
    return reply.value;
}

std::string RecordingFixture::error(const std::string& name, core::Json args) {
    auto reply = app_.invoke(name, std::move(args), std::chrono::seconds(30));
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_FALSE(reply.ok) << name << " succeeded: " << reply.value.dump();
    // Error answers that are not strings come back as their JSON text.
    return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
}

std::vector<std::string> RecordingFixture::progress_stages() const {
    std::vector<std::string> stages;
    for (const auto& event : app_.events("recording-shutdown-progress"))
        if (!event.payload.contains("detailed")) stages.push_back(event.payload.at("stage").get<std::string>());
    return stages;
}

}  // namespace velmaris::testing

// The owner of one recording: its shared state, the capture streams, the
// audio pipeline, the meeting saver and the device monitor with its event
// channel. The start command builds one per recording and places it in the
// process-wide slot once started; the stop takes it out, stops and saves it.
//
// Destruction cleans the state up first, then releases the streams (which
// stops them), the pipeline (its task drains and ends once no sender is
// left), the saver and the monitor, in that order.
//
// Thread-safety: used by one thread at a time (the slot's lock, or the
// start and stop that own it); the state it shares is thread-safe.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "audio/device_event.hpp"
#include "audio/device_monitor.hpp"
#include "audio/devices/audio_device.hpp"
#include "audio/devices/platform/audio_backend.hpp"
#include "audio/meeting_saver.hpp"
#include "audio/pipeline.hpp"
#include "audio/recording_state.hpp"
#include "audio/stream.hpp"
#include "core/channel.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace velmaris::framework {
class App;
}

namespace velmaris::audio {

using DeviceEventReceiver = std::shared_ptr<core::Channel<DeviceEvent>>;

struct RecordingManagerOptions {
    std::shared_ptr<AudioBackend> backend;  // none: the process-wide backend
    DeviceMonitorOptions monitor;
    SteadyClock clock;                      // none: the steady clock
    std::filesystem::path recordings_folder;  // where the meeting's folder is made; empty: the default
};

// Device names a start without explicit devices tries before the defaults.
struct PreferredDevices {
    std::optional<std::string> microphone;
    std::optional<std::string> system;
};

class RecordingManager {
public:
    using Options = RecordingManagerOptions;
    explicit RecordingManager(Options options = {});
    ~RecordingManager();
    RecordingManager(const RecordingManager&) = delete;
    RecordingManager& operator=(const RecordingManager&) = delete;

    // Saver accumulation, state start, pipeline, the microphone stream now,
    // the system stream in the background, the device monitor. The receiver
    // of the pipeline's output for transcription.
    core::Result<ChunkReceiver> start(std::optional<AudioDevice> microphone, std::optional<AudioDevice> system);
    // The preferred devices when listed, else the default input (required:
    // "No microphone device available") and the default output, if any.
    core::Result<ChunkReceiver> start_with_default_devices(const PreferredDevices& preferred = {});

    core::Status pause();
    core::Status resume();
    // Stops the state and the streams, flushes the pipeline and waits for it.
    void stop_streams_and_flush();
    // The saver's final save: "Failed to save recording: …".
    core::Result<std::optional<std::string>> save_recording(framework::App& app);

    const std::shared_ptr<RecordingState>& state() const { return recording_state_; }
    MeetingSaver& saver() { return *recording_saver_; }
    const MeetingSaver& saver() const { return *recording_saver_; }
    AudioStreamManager& streams() { return *stream_manager_; }
    // For the speech-detection reset; invalid before the pipeline started.
    ResetSender vad_reset_sender() const { return pipeline_manager_->vad_reset_sender(); }
    // The device events, until the recovery watchdog takes them.
    std::optional<DeviceEventReceiver> take_device_event_receiver();
    // The next pending device event while the manager still holds the receiver.
    std::optional<DeviceEvent> poll_device_event();
    // Recreates the stream of the named device now; false when the device is
    // not listed or the recording no longer accepts it.
    core::Result<bool> reconnect_device(const std::string& device_name, DeviceRole role);
    // Marks the recording as reconnecting the current device of that role (if any).
    void handle_device_disconnected(DeviceRole role, const std::string& device_name);
    // Moves the system-audio stream onto the new default output; nothing when
    // the recording no longer runs or already captures that device.
    core::Status handle_default_output_change(const std::string& new_device_name);

    const std::optional<std::string>& meeting_id() const { return meeting_id_; }
    void set_meeting_id(std::string id) { meeting_id_ = std::move(id); }

private:
    std::shared_ptr<RecordingState> recording_state_;
    std::unique_ptr<AudioStreamManager> stream_manager_;
    std::unique_ptr<AudioPipelineManager> pipeline_manager_;
    std::unique_ptr<MeetingSaver> recording_saver_;
    std::unique_ptr<DeviceMonitor> device_monitor_;
    std::shared_ptr<core::Channel<DeviceEvent>> device_events_;  // closed once the monitor is gone
    std::optional<DeviceEventReceiver> device_event_receiver_;
    std::optional<std::string> meeting_id_;
    std::shared_ptr<AudioBackend> backend_;
};

}  // namespace velmaris::audio

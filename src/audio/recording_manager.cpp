/*
 * Drives one recording through its life. The constructor wires one shared recording state into the
 * stream manager, the pipeline and the saver. start runs saver accumulation, state start,
 * pipeline, streams and monitor, and returns the pipeline's output receiver;
 * stop_streams_and_flush and save_recording are the calls that end it. A start without explicit
 * devices tries the preferred names first, then the backend's defaults. Device events travel from
 * the monitor through one channel that the manager can poll until the receiver is taken away.
 * Disconnects, reconnects and default-output changes go to shared helpers that act on the state
 * and streams.
 */
#include "audio/recording_manager.hpp"

#include <thread>

#include "audio/device_detection.hpp"
#include "audio/device_reconnection.hpp"
#include "audio/devices/discovery.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::recording_manager";
constexpr std::uint32_t kSampleRate = 48000;

// With no device, the placeholder text becomes the name and the type is Unknown, so the pipeline
// always receives a DeviceInfo for both roles.
DeviceInfo describe(const std::optional<AudioDevice>& device, std::string_view placeholder) {
    if (!device) return {std::string(placeholder), DeviceConnectionType::Unknown};
    return {device->name, detect_device_type(device->name, 512, kSampleRate)};
}

std::optional<std::string> name_of(const std::optional<AudioDevice>& device) {
    if (!device) return std::nullopt;
    return device->name;
}

}  // namespace

// The stream manager is built in the body, after both initialized members, so backend_ already
// holds either the given backend or the process-wide one when it is passed on.
RecordingManager::RecordingManager(Options options)
    : recording_state_(RecordingState::create(std::move(options.clock))),
      backend_(options.backend ? options.backend : current_backend()) {
    stream_manager_ = std::make_unique<AudioStreamManager>(recording_state_, core::runtime(),
                                                           StreamManagerOptions{.backend = backend_});
    device_events_ = std::make_shared<core::Channel<DeviceEvent>>();
    device_monitor_ = std::make_unique<DeviceMonitor>(device_events_, std::move(options.monitor));
    // The manager keeps its own handle to the channel as the receiver, so events stay readable
    // after the monitor is gone, until the receiver is taken.
    device_event_receiver_ = device_events_;
    pipeline_manager_ = std::make_unique<AudioPipelineManager>();
    recording_saver_ = make_meeting_saver(options.recordings_folder);
}

RecordingManager::~RecordingManager() {
    recording_state_->cleanup();
    stream_manager_.reset();
    pipeline_manager_.reset();
    recording_saver_.reset();
    device_monitor_.reset();
    // The monitor was the only sender: its receiver (the watchdog) sees the end.
    device_events_->close();
    device_event_receiver_.reset();
}

core::Result<ChunkReceiver> RecordingManager::start(std::optional<AudioDevice> microphone,
                                                    std::optional<AudioDevice> system) {
    core::log::info(kTarget, "Starting recording manager");
    // The sender half goes into the pipeline; the receiver half is what this start returns.
    auto output = make_channel<AudioChunk>();
    // Accumulation begins before the state starts, and its handle is moved into the pipeline
    // below.
    auto accumulation = recording_saver_->start_accumulation();
    recording_state_->start();

    const auto mic_info = describe(microphone, "No Microphone");
    const auto system_info = describe(system, "No System Audio");
    recording_saver_->update_device_info(name_of(microphone), name_of(system));

    auto state = recording_state_;
    // The callback copies the state pointer, so it holds its own reference, and through it the
    // pipeline hands its input sender to the state. An error here or from the streams returns at
    // once, before the monitor is started.
    VEL_TRY_STATUS(pipeline_manager_->start([state](ChunkSender sender) { state->set_audio_sender(std::move(sender)); },
                                            std::move(output.sender), kSampleRate, std::move(accumulation), mic_info,
                                            system_info, recording_state_->sample_pool()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    VEL_TRY_STATUS(stream_manager_->start_streams(microphone, system));

    // A monitor failure is only logged: the recording runs on without device events.
    if (device_monitor_) {
        if (auto monitoring = device_monitor_->start(microphone, system); !monitoring)
            core::log::warn(kTarget, "Failed to start device monitoring: {}", monitoring.error().message);
        else
            core::log::info(kTarget, "✅ Device monitoring started");
    }
    core::log::info(kTarget, "Recording manager started successfully with {} active streams",
                    stream_manager_->active_stream_count());
    return output.receiver;
}

namespace {

// The listed device of that type whose name is the preferred one ("Name" or
// "Name (input)"); none, with a log line, when it is not there.
std::optional<AudioDevice> find_preferred(AudioBackend& backend, const std::optional<std::string>& preferred,
                                          AudioDeviceType type, std::string_view label) {
    // No preferred name returns none without listing devices. For example, "USB Mic (input)"
    // parses to "USB Mic" and then matches only an Input device of exactly that name. When parsing
    // fails, the text is compared as given. A failed listing is treated like a missing device.
    if (!preferred) return std::nullopt;
    std::string name = *preferred;
    if (auto parsed = devices::parse_device_name(*preferred)) name = parsed->name;
    auto listed = devices::list_audio_devices(backend);
    if (listed) {
        for (auto& device : *listed) {
            if (device.device_type != type || device.name != name) continue;
            core::log::info(kTarget, "Using preferred {}: {}", label, name);
            return std::move(device);
        }
    }
    core::log::warn(kTarget, "Preferred {} '{}' not available — using the default", label, name);
    return std::nullopt;
}

std::optional<AudioDevice> default_device(core::Result<AudioDevice> found, std::string_view label) {
    // An error becomes none with a warning, so the caller sees only whether a device was found.
    if (!found) {
        core::log::warn(kTarget, "No default {} available: {}", label, found.error().message);
        return std::nullopt;
    }
    core::log::info(kTarget, "Using default {}: {}", label, found->name);
    return std::move(*found);
}

}  // namespace

core::Result<ChunkReceiver> RecordingManager::start_with_default_devices(const PreferredDevices& preferred) {
    core::log::info(kTarget, "Starting recording with default devices");
    std::optional<AudioDevice> microphone =
        find_preferred(*backend_, preferred.microphone, AudioDeviceType::Input, "microphone");
    std::optional<AudioDevice> system =
        find_preferred(*backend_, preferred.system, AudioDeviceType::Output, "system audio");
    // Defaults are asked only for roles whose preferred device was not found. A missing system
    // device is allowed, while a missing microphone ends the start before anything is started.
    if (!microphone) microphone = default_device(devices::get_default_input_device(*backend_), "microphone");
    if (!system) system = default_device(devices::get_default_output_device(*backend_), "system audio");
    if (!microphone) return core::fail("No microphone device available");
    return start(std::move(microphone), std::move(system));
}

core::Status RecordingManager::pause() {
    core::log::info(kTarget, "Pausing recording");
    return recording_state_->pause();
}

core::Status RecordingManager::resume() {
    core::log::info(kTarget, "Resuming recording");
    return recording_state_->resume();
}

void RecordingManager::stop_streams_and_flush() {
    core::log::info(kTarget, "🚀 Stopping recording streams with IMMEDIATE pipeline flush");
    recording_state_->stop();
    // Errors from stopping the streams and the pipeline are logged, not returned. This means the
    // flush and the pipeline stop always run, and the method itself cannot fail.
    if (auto stopped = stream_manager_->stop_all(); !stopped)
        core::log::error(kTarget, "Error stopping audio streams: {}", stopped.error().message);
    core::log::debug(kTarget, "💨 Forcing pipeline to flush accumulated audio immediately");
    (void)pipeline_manager_->force_flush();
    if (auto flushed = pipeline_manager_->stop(); !flushed)
        core::log::error(kTarget, "Error during force flush: {}", flushed.error().message);
    core::log::info(kTarget, "✅ Recording streams stopped with immediate flush completed");
}

core::Result<std::optional<std::string>> RecordingManager::save_recording(framework::App& app) {
    core::log::debug(kTarget, "Saving recording with transcript chunks");
    // A state without an active duration passes none to the saver and logs None.
    const auto active = recording_state_->get_active_seconds();
    core::log::info(kTarget, "Recording duration from state: {}s", active ? fmt::format("Some({})", *active) : "None");
    auto saved = recording_saver_->stop_and_save(app, active);
    if (!saved) {
        core::log::error(kTarget, "Failed to save recording: {}", saved.error().message);
        return core::fail(saved.error().prefixed("Failed to save recording: "));
    }
    // A successful result may hold no path, meaning nothing was written; that still counts as
    // success.
    if (*saved)
        core::log::info(kTarget, "Recording saved successfully to: {}", **saved);
    else
        core::log::debug(kTarget, "Recording not saved (auto-save disabled or no audio data)");
    core::log::debug(kTarget, "Recording save operation completed");
    return saved;
}

std::optional<DeviceEvent> RecordingManager::poll_device_event() {
    // Both checks matter: once the receiver is taken, the optional is empty, and an engaged but
    // null pointer also yields none.
    if (!device_event_receiver_ || !*device_event_receiver_) return std::nullopt;
    return (*device_event_receiver_)->try_receive();
}

core::Result<bool> RecordingManager::reconnect_device(const std::string& device_name, DeviceRole role) {
    return audio::reconnect_device(*backend_, *stream_manager_, *recording_state_, device_name, role);
}

// Only the state's current device for that role is put into reconnection. device_name serves the
// log alone, and with no current device nothing happens.
void RecordingManager::handle_device_disconnected(DeviceRole role, const std::string& device_name) {
    core::log::warn(kTarget, "📱 Device disconnected: {} ({})", device_name, capture_role_name(role));
    auto current = role == DeviceRole::System ? recording_state_->get_system_device()
                                              : recording_state_->get_microphone_device();
    if (current) recording_state_->start_reconnection_attempt(std::move(current), role);
}

core::Status RecordingManager::handle_default_output_change(const std::string& new_device_name) {
    // The callback holds a plain pointer to the saver, not ownership, and forwards the device
    // names the helper reports, so the saver's device info follows the switch.
    auto saver = recording_saver_.get();
    return audio::handle_default_output_change(
        *stream_manager_, *recording_state_, new_device_name,
        [saver](std::optional<std::string> microphone, std::optional<std::string> system) {
            saver->update_device_info(microphone, system);
        });
}

std::optional<DeviceEventReceiver> RecordingManager::take_device_event_receiver() {
    // A moved-from optional stays engaged with a null pointer, so the reset is what makes later
    // polls see an empty optional.
    auto taken = std::move(device_event_receiver_);
    device_event_receiver_.reset();
    return taken;
}

}  // namespace velmaris::audio

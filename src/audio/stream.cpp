/*
 * Builds and manages capture streams. AudioStream::create looks up the device's config through the
 * backend and creates a capture processor bound to the target. It then builds an input stream
 * whose data and error callbacks feed that processor, and starts it. AudioStreamManager keeps at
 * most one microphone stream directly and one system stream in a mutex-guarded shared slot,
 * because the system stream is attached from a blocking runtime task. Restarts stop the old stream
 * outside any lock, pause, then build and store a new one. stop_all, which the destructor also
 * runs, takes both streams out and drops them.
 */
#include "audio/stream.hpp"

#include <thread>

#include "audio/capture/backend_config.hpp"
#include "audio/devices/configuration.hpp"
#include "core/log.hpp"

namespace velmaris::audio {
namespace {

constexpr std::string_view kTarget = "app_lib::audio::stream";

std::string_view selected_backend() { return backend_config::backend_id(backend_config::get_current_backend()); }

// Any other format fails here, before the backend is asked to build anything.
bool supported_format(SampleFormat format) {
    return format == SampleFormat::I8 || format == SampleFormat::I16 || format == SampleFormat::I32 ||
           format == SampleFormat::F32;
}

}  // namespace

core::Result<std::unique_ptr<InputStream>> build_input_stream_for_format(AudioBackend& backend,
                                                                         const Endpoint& endpoint,
                                                                         const DeviceStreamConfig& config,
                                                                         std::shared_ptr<CaptureProcessor> processor) {
    if (!supported_format(config.format)) {
        return core::fail("Unsupported sample format: " + std::string(sample_format_name(config.format)));
    }
    StreamCallbacks callbacks;
    // Both callbacks hold the processor by shared_ptr, so it stays alive as long as the backend
    // keeps the callbacks.
    callbacks.on_data = [processor](const RawBuffer& buffer) { processor->handle_buffer(buffer); };
    callbacks.on_error = [processor](std::string_view error) { handle_stream_error(*processor, error); };
    return backend.build_input_stream(endpoint, config, std::move(callbacks));
}

core::Result<AudioStream> AudioStream::create(AudioBackend& backend, SharedDevice device,
                                              std::shared_ptr<CaptureTarget> target, DeviceRole role) {
    core::log::info(kTarget, "🎵 Stream: Creating audio stream for device: {} with backend: {}, device_type: {}",
                    device->name, selected_backend(), stream_role_name(role));
    core::log::info(kTarget, "🎵 Stream: use_core_audio = false, device_type == System: {}", role == DeviceRole::System);
    core::log::info(kTarget, "🎵 Stream: using the {} device layer for this device", backend.name());
    // A device without a usable config fails here, before a processor exists.
    auto found = VEL_TRY(devices::find_device_config(backend, *device));
    core::log::info(kTarget, "Audio config - Sample rate: {}, Channels: {}, Format: {}", found.config.sample_rate,
                    found.config.channels, sample_format_name(found.config.format));
    // The processor gets the device's own rate and channel count so it can read the raw buffers
    // the stream delivers.
    auto processor = create_capture_processor(device, std::move(target), found.config.sample_rate,
                                              found.config.channels, role);
    auto stream = VEL_TRY(build_input_stream_for_format(backend, found.endpoint, found.config, processor));
    // If play fails, the error is returned and the built stream is dropped with the local.
    VEL_TRY_STATUS(stream->play());
    core::log::info(kTarget, "🎵 Stream: started for device: {}", device->name);
    // The AudioStream keeps the device and processor alongside the stream handle.
    return AudioStream{std::move(stream), std::move(device), std::move(processor)};
}

// Without a backend in the options, current_backend() supplies one.
AudioStreamManager::AudioStreamManager(std::shared_ptr<CaptureTarget> target, core::Runtime& runtime, Options options)
    : target_(std::move(target)),
      runtime_(runtime),
      backend_(options.backend ? options.backend : current_backend()),
      restart_pause_(options.restart_pause) {}

AudioStreamManager::~AudioStreamManager() {
    // stop_all as written always succeeds, so this log only matters if that changes.
    if (auto status = stop_all(); !status) {
        core::log::error(kTarget, "Error stopping streams during drop: {}", status.error().message);
    }
}

// The microphone is built synchronously, and its failure returns before the system device is
// looked at. A system device is handed to a blocking task, and success is returned at once, even
// with no microphone stream and before the system stream exists.
core::Status AudioStreamManager::start_streams(std::optional<AudioDevice> microphone, std::optional<AudioDevice> system) {
    core::log::info(kTarget, "🎙️ Starting audio streams with backend: {}", selected_backend());
    if (microphone) {
        core::log::info(kTarget, "🎤 Creating microphone stream: {} (always through the {} device layer)",
                        microphone->name, backend_->name());
        auto device = std::make_shared<const AudioDevice>(std::move(*microphone));
        auto stream = AudioStream::create(*backend_, device, target_, DeviceRole::Microphone);
        if (!stream) {
            core::log::error(kTarget, "❌ Failed to create microphone stream: {}", stream.error().message);
            return core::fail(stream.error());
        }
        // The target learns the device only after the stream was created, so a failed create
        // leaves it unchanged.
        target_->set_device(DeviceRole::Microphone, device);
        microphone_stream_ = std::move(*stream);
        core::log::info(kTarget, "✅ Microphone stream created successfully");
    } else {
        core::log::info(kTarget, "ℹ️ No microphone device specified, skipping microphone stream");
    }
    if (system) {
        core::log::info(kTarget, "🔊 Attaching system audio stream ASYNC: {} (backend: {})", system->name,
                        selected_backend());
        auto device = std::make_shared<const AudioDevice>(std::move(*system));
        // The closure holds the backend, target and slot by shared_ptr, so the task can finish
        // even if the manager is gone.
        runtime_.spawn_blocking([backend = backend_, device, target = target_, slot = system_slot_] {
            attach_system_audio_stream(backend, device, target, slot);
        });
        return core::ok();
    }
    core::log::info(kTarget, "ℹ️ No system device specified, skipping system audio stream");
    // This point is reached only without a system device; with no microphone stream either, the
    // start fails.
    if (!microphone_stream_) return core::fail("No audio streams could be created");
    return core::ok();
}

void AudioStreamManager::attach_system_audio_stream(std::shared_ptr<AudioBackend> backend, SharedDevice device,
                                                    std::shared_ptr<CaptureTarget> target,
                                                    std::shared_ptr<SystemSlot> slot) {
    auto stream = AudioStream::create(*backend, device, target, DeviceRole::System);
    // A system stream failure is only logged as a warning, and the microphone stream keeps
    // running.
    if (!stream) {
        core::log::warn(kTarget, "⚠️ Failed to create system audio stream (continuing mic-only): {}",
                        stream.error().message);
        return;
    }
    target->set_device(DeviceRole::System, device);
    std::optional<AudioStream> replaced;
    {
        std::lock_guard lock(slot->mutex);
        // The new stream is swapped in under the lock. Any stream it replaces is stopped after the
        // lock is released.
        replaced = std::exchange(slot->stream, std::move(*stream));
    }
    if (replaced) stop_stream(std::move(*replaced));
    core::log::info(kTarget, "✅ System audio stream attached (async, {} backend)", selected_backend());
}

core::Status AudioStreamManager::restart_system_stream(const AudioDevice& device) {
    core::log::info(kTarget, "🔄 Restarting system audio stream only: {}", device.name);
    std::optional<AudioStream> old;
    {
        std::lock_guard lock(system_slot_->mutex);
        // The old stream leaves the slot under the lock and is stopped outside it. If the new
        // create fails, VEL_TRY returns and the slot stays empty.
        old = std::exchange(system_slot_->stream, std::nullopt);
    }
    if (old) stop_stream(std::move(*old));
    // restart_pause_ separates closing the old stream from opening the new one on the same device.
    std::this_thread::sleep_for(restart_pause_);
    auto shared = std::make_shared<const AudioDevice>(device);
    auto stream = VEL_TRY(AudioStream::create(*backend_, shared, target_, DeviceRole::System));
    target_->set_device(DeviceRole::System, shared);
    {
        std::lock_guard lock(system_slot_->mutex);
        system_slot_->stream = std::move(stream);
    }
    core::log::info(kTarget, "✅ System audio stream restarted");
    return core::ok();
}

core::Status AudioStreamManager::restart_microphone_stream(const AudioDevice& device) {
    core::log::info(kTarget, "🔄 Restarting microphone stream only: {}", device.name);
    // The microphone follows the same steps without a lock, because only the manager's own calls
    // touch microphone_stream_.
    if (auto old = std::exchange(microphone_stream_, std::nullopt)) stop_stream(std::move(*old));
    std::this_thread::sleep_for(restart_pause_);
    auto shared = std::make_shared<const AudioDevice>(device);
    auto stream = VEL_TRY(AudioStream::create(*backend_, shared, target_, DeviceRole::Microphone));
    target_->set_device(DeviceRole::Microphone, shared);
    microphone_stream_ = std::move(stream);
    core::log::info(kTarget, "✅ Microphone stream restarted");
    return core::ok();
}

void AudioStreamManager::stop_stream(AudioStream stream) {
    // The device name is copied first so that both log lines can show it around the reset.
    const std::string name = stream.device ? stream.device->name : std::string();
    core::log::info(kTarget, "Stopping audio stream for device: {}", name);
    // Resetting the handle destroys the backend stream, which ends capture for this device.
    stream.stream.reset();
    core::log::info(kTarget, "Audio stream stopped for device: {}", name);
}

core::Status AudioStreamManager::stop_all() {
    core::log::info(kTarget, "Stopping all audio streams");
    // The microphone is stopped first, then the system stream is taken from its slot.
    if (auto mic = std::exchange(microphone_stream_, std::nullopt)) stop_stream(std::move(*mic));
    std::optional<AudioStream> system;
    {
        std::lock_guard lock(system_slot_->mutex);
        system = std::exchange(system_slot_->stream, std::nullopt);
    }
    // Stopping waits for the device thread; never under the slot's lock.
    if (system) stop_stream(std::move(*system));
    core::log::info(kTarget, "All audio streams stopped successfully");
    return core::ok();
}

bool AudioStreamManager::has_system_stream() const {
    // The lock is needed because the async attach task may be writing the slot at the same time.
    std::lock_guard lock(system_slot_->mutex);
    return system_slot_->stream.has_value();
}

std::size_t AudioStreamManager::active_stream_count() const {
    // The count is 0 to 2: one for the microphone stream and one for the system stream.
    return (microphone_stream_ ? 1 : 0) + (has_system_stream() ? 1 : 0);
}

}  // namespace velmaris::audio

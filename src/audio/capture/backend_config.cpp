/*
 * Keeps the process-wide backend choice behind a reader-writer lock, with ScreenCaptureKit as the
 * starting value.
 */
#include "audio/capture/backend_config.hpp"

#include <mutex>
#include <shared_mutex>

namespace velmaris::audio::backend_config {
namespace {

std::shared_mutex setting_mutex;
AudioCaptureBackend setting = AudioCaptureBackend::ScreenCaptureKit;

}  // namespace

// Returns the same id for any value, because the enum has a single enumerator.
std::string_view backend_id(AudioCaptureBackend) { return "screencapturekit"; }

AudioCaptureBackend get_current_backend() {
    std::shared_lock lock(setting_mutex);
    return setting;
}

void set_current_backend(AudioCaptureBackend backend) {
    std::unique_lock lock(setting_mutex);
    setting = backend;
}

}  // namespace velmaris::audio::backend_config

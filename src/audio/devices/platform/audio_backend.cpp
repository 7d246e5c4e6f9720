/*
 * Keeps the process-wide backend in one slot behind a mutex. The slot is filled lazily with a
 * PulseBackend on the first current_backend() call, unless set_current_backend or a ScopedBackend
 * filled it first. Callers get a shared_ptr, so a backend they hold stays alive after another one
 * is installed. The file also has the sample-format and config text helpers.
 */
#include "audio/devices/platform/audio_backend.hpp"

#include <mutex>

#include <fmt/format.h>

#include "audio/devices/platform/pulse_backend.hpp"

namespace velmaris::audio {
namespace {

std::mutex backend_mutex;
std::shared_ptr<AudioBackend>& backend_slot() {
    static std::shared_ptr<AudioBackend> slot;
    return slot;
}

}  // namespace

std::string_view sample_format_name(SampleFormat format) {
    switch (format) {
        case SampleFormat::I8: return "I8";
        case SampleFormat::I16: return "I16";
        case SampleFormat::I32: return "I32";
        case SampleFormat::I64: return "I64";
        case SampleFormat::U8: return "U8";
        case SampleFormat::U16: return "U16";
        case SampleFormat::U32: return "U32";
        case SampleFormat::U64: return "U64";
        case SampleFormat::F32: return "F32";
        case SampleFormat::F64: return "F64";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown";
}

DeviceStreamConfig config_from_range(const SupportedConfigRange& range) {
    // The maximum rate is taken, so a 44100–48000 Hz range yields 48000 Hz; channels, format and
    // buffer range carry over unchanged.
    return {range.max_sample_rate, range.channels, range.format, range.buffer_size};
}

std::string describe_config(const DeviceStreamConfig& config) {
    return fmt::format("{} Hz, {} ch, {}", config.sample_rate, config.channels, sample_format_name(config.format));
}

std::shared_ptr<AudioBackend> current_backend() {
    std::lock_guard lock(backend_mutex);
    auto& slot = backend_slot();
    // An empty slot, including one emptied by set_current_backend(nullptr), gets a fresh
    // PulseBackend here.
    if (!slot) slot = std::make_shared<PulseBackend>();
    return slot;
}

void set_current_backend(std::shared_ptr<AudioBackend> backend) {
    std::lock_guard lock(backend_mutex);
    backend_slot() = std::move(backend);
}

ScopedBackend::ScopedBackend(std::shared_ptr<AudioBackend> backend) {
    std::lock_guard lock(backend_mutex);
    // The old backend is read and the new one installed under one lock. Nested scopes put the
    // right backend back only when they are destroyed in reverse order.
    previous_ = std::exchange(backend_slot(), std::move(backend));
}

ScopedBackend::~ScopedBackend() { set_current_backend(std::move(previous_)); }

}  // namespace velmaris::audio

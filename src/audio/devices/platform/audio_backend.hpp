// The audio device layer: what the rest of the audio code needs of a sound
// server. Endpoints are sinks (render, recorded through loopback of what they
// play) and capture sources; a capture stream delivers interleaved buffers in
// the endpoint's sample format on the layer's own thread.
//
// Implementations: PulseBackend (libpulse; also PipeWire's pulse server) and
// FakeBackend (scripted, for tests).
//
// Thread-safety: every member may be called from any thread; a backend keeps
// no state between calls except what its implementation says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace velmaris::audio {

enum class DataFlow { Render, Capture };

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I16", "F32", ...
std::string_view sample_format_name(SampleFormat format);

struct BufferSizeRange {
    std::uint32_t min_frames = 0;
    std::uint32_t max_frames = 0;
    friend bool operator==(const BufferSizeRange&, const BufferSizeRange&) = default;
};

// One configuration range an endpoint supports.
struct SupportedConfigRange {
    std::uint16_t channels = 2;
    std::uint32_t min_sample_rate = 48000;
    std::uint32_t max_sample_rate = 48000;
    std::optional<BufferSizeRange> buffer_size;
    SampleFormat format = SampleFormat::F32;
    friend bool operator==(const SupportedConfigRange&, const SupportedConfigRange&) = default;
};

// The configuration a stream is opened with.
struct DeviceStreamConfig {
    std::uint32_t sample_rate = 48000;
    std::uint16_t channels = 2;
    SampleFormat format = SampleFormat::F32;
    std::optional<BufferSizeRange> buffer_size;  // none: no stated range
    friend bool operator==(const DeviceStreamConfig&, const DeviceStreamConfig&) = default;
};

// A range taken at its maximum sample rate.
DeviceStreamConfig config_from_range(const SupportedConfigRange& range);

// "48000 Hz, 2 ch, F32".
std::string describe_config(const DeviceStreamConfig& config);

// The layer's handle of one endpoint.
struct Endpoint {
    std::string id;                   // the server's own name; never shown to the user
    std::optional<std::string> name;  // the friendly name; none when it cannot be read
    DataFlow flow = DataFlow::Capture;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// One captured buffer, interleaved, in the stream's sample format. Valid only
// during the data callback.
struct RawBuffer {
    const void* data = nullptr;
    std::size_t samples = 0;  // samples over all channels
    SampleFormat format = SampleFormat::F32;
};

// Both run on the layer's capture thread: they must neither block nor allocate.
struct StreamCallbacks {
    std::function<void(const RawBuffer&)> on_data;
    std::function<void(std::string_view error)> on_error;
};

// A built input stream. Capture runs from play() until the object is
// destroyed; destruction stops it and waits for the capture thread to end.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual core::Status play() = 0;
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;

    // Names the layer in log lines ("PulseAudio").
    virtual std::string_view name() const = 0;

    // Every active endpoint, render and capture, in the layer's order.
    virtual core::Result<std::vector<Endpoint>> list_endpoints() = 0;
    virtual std::optional<Endpoint> default_endpoint(DataFlow flow) = 0;
    virtual core::Result<DeviceStreamConfig> default_config(const Endpoint& endpoint) = 0;
    virtual core::Result<std::vector<SupportedConfigRange>> supported_configs(const Endpoint& endpoint) = 0;

    // An input stream on the endpoint (for a render endpoint: the loopback of
    // what it plays), not yet started.
    virtual core::Result<std::unique_ptr<InputStream>> build_input_stream(const Endpoint& endpoint,
                                                                          const DeviceStreamConfig& config,
                                                                          StreamCallbacks callbacks) = 0;
};

// The process-wide backend: PulseBackend unless a test installed another.
std::shared_ptr<AudioBackend> current_backend();
void set_current_backend(std::shared_ptr<AudioBackend> backend);

// Installs a backend for a scope and puts the previous one back.
class ScopedBackend {
public:
    explicit ScopedBackend(std::shared_ptr<AudioBackend> backend);
    ~ScopedBackend();
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    std::shared_ptr<AudioBackend> previous_;
};

}  // namespace velmaris::audio

/*
 * Implements the device layer on libpulse. Queries go through a fresh pulse::Query, which reads
 * sinks and sources and maps them to Endpoints whose id is the server's name. Render endpoints are
 * recorded through their sink's monitor source. A built stream owns its own threaded main loop,
 * context and record stream: open() connects and waits until both are ready, the stream starts
 * corked and play() uncorks it, and destruction tears all of it down. Errors seen on the loop
 * thread reach on_error at most once, and not while closing.
 */
#include "audio/devices/platform/pulse_backend.hpp"

#include <atomic>
#include <thread>

#include <pulse/pulseaudio.h>

#include "audio/devices/platform/pulse_query.hpp"

namespace velmaris::audio {
namespace {

using pulse::DeviceInfo;
using pulse::Query;

// 20 ms per fragment: at 48000 Hz stereo float that is 960 frames, or 7680 bytes.
constexpr auto kStreamFragment = std::chrono::milliseconds(20);

std::optional<std::string> friendly_name(const DeviceInfo& info) {
    // An empty description becomes no name, which Endpoint's name field allows.
    if (info.description.empty()) return std::nullopt;
    return info.description;
}

// Sinks, then non-monitor sources; unplugged ports count as inactive.
core::Result<std::vector<DeviceInfo>> endpoint_infos(Query& query, std::vector<DataFlow>* flows) {
    // Both lists are read before any filtering, so a failure of either one fails the whole
    // listing.
    auto sinks = VEL_TRY(query.sinks());
    auto sources = VEL_TRY(query.sources());
    std::vector<DeviceInfo> out;
    for (auto& s : sinks) {
        if (s.unplugged) continue;
        out.push_back(std::move(s));
        // flows grows in step with out, so index i of each describes the same endpoint;
        // list_endpoints pairs them by index.
        flows->push_back(DataFlow::Render);
    }
    for (auto& s : sources) {
        // Monitor sources are left out because render endpoints are already recorded through their
        // sink's monitor.
        if (s.is_monitor || s.unplugged) continue;
        out.push_back(std::move(s));
        flows->push_back(DataFlow::Capture);
    }
    return out;
}

core::Result<DeviceInfo> find_info(Query& query, const Endpoint& endpoint) {
    // The flow picks whether sinks or sources are searched, so the id only matches an endpoint of
    // the same kind.
    auto infos = VEL_TRY(endpoint.flow == DataFlow::Render ? query.sinks() : query.sources());
    for (auto& info : infos) {
        if (info.name == endpoint.id) return std::move(info);
    }
    // Tagged NotFound, unlike the connection and query failures passed through above.
    return core::fail("The requested device is no longer available", core::ErrorKind::NotFound);
}

// A record stream with its own threaded main loop and connection.
class PulseInputStream : public InputStream {
public:
    PulseInputStream(StreamCallbacks callbacks, std::chrono::milliseconds timeout)
        : callbacks_(std::move(callbacks)), timeout_(timeout) {}

    ~PulseInputStream() override { close(); }

    // Must be called once, before play(). On any failure the object keeps whatever it created, and
    // close() in the destructor frees it.
    core::Status open(const std::string& source, const DeviceStreamConfig& config, DataFlow flow) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return core::fail(pulse::backend_error(PA_ERR_INTERNAL));
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Velmaris");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Velmaris", props);
        pa_proplist_free(props);
        if (!context_) return core::fail(pulse::backend_error(PA_ERR_INTERNAL));
        pa_context_set_state_callback(context_, &PulseInputStream::on_context_state, this);
        // With NOAUTOSPAWN, the connection fails if no server runs instead of starting one.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return core::fail(pulse::stream_error(pa_context_errno(context_)));
        }
        if (pa_threaded_mainloop_start(loop_) < 0) return core::fail(pulse::backend_error(PA_ERR_INTERNAL));
        // Set only after the loop thread started, so close() locks and stops only a running loop.
        running_ = true;
        // The context is usable only once READY, so a missing server fails here rather than later.
        VEL_TRY_STATUS(wait_for([this] { return pa_context_get_state(context_); }, PA_CONTEXT_READY));

        // Always 32-bit little-endian float, the only format build_input_stream lets through; a
        // rate or channel count the server rejects fails with PA_ERR_INVALID.
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, config.sample_rate, static_cast<std::uint8_t>(config.channels)};
        if (!pa_sample_spec_valid(&spec)) return core::fail(pulse::stream_error(PA_ERR_INVALID));
        pa_channel_map map;
        pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        pa_buffer_attr attr{};
        // The value (uint32_t)-1 leaves each of these to the server; only fragsize, the record
        // delivery size, is set.
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(
            pa_usec_to_bytes(std::chrono::microseconds(kStreamFragment).count(), &spec));
        {
            // The loop thread already runs, so the stream must be created and connected under its
            // lock.
            pa_threaded_mainloop_lock(loop_);
            const char* stream_name = flow == DataFlow::Render ? "Velmaris system audio" : "Velmaris microphone";
            stream_ = pa_stream_new(context_, stream_name, &spec, &map);
            int rc = -1;
            if (stream_) {
                pa_stream_set_state_callback(stream_, &PulseInputStream::on_stream_state, this);
                pa_stream_set_read_callback(stream_, &PulseInputStream::on_read, this);
                // START_CORKED keeps the stream paused until play(). DONT_MOVE makes the stream
                // fail when its device goes away, rather than move it, and on_stream_state reports
                // that failure.
                auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE |
                                                            PA_STREAM_START_CORKED);
                rc = pa_stream_connect_record(stream_, source.c_str(), &attr, flags);
            }
            // Read before unlocking, so the error belongs to this attempt.
            int error = pa_context_errno(context_);
            pa_threaded_mainloop_unlock(loop_);
            if (!stream_ || rc < 0) return core::fail(pulse::stream_error(error));
        }
        // No data arrives yet, because the stream is still corked.
        return wait_for([this] { return pa_stream_get_state(stream_); }, PA_STREAM_READY);
    }

    core::Status play() override {
        pa_threaded_mainloop_lock(loop_);
        pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr);
        int error = pa_context_errno(context_);
        pa_threaded_mainloop_unlock(loop_);
        if (!op) return core::fail(pulse::stream_error(error));
        // Polls every 2 ms until the uncork operation leaves RUNNING or timeout_ passes, then
        // releases the operation under the lock.
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        while (true) {
            pa_threaded_mainloop_lock(loop_);
            auto state = pa_operation_get_state(op);
            pa_threaded_mainloop_unlock(loop_);
            if (state != PA_OPERATION_RUNNING) break;
            if (std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pa_threaded_mainloop_lock(loop_);
        pa_operation_unref(op);
        pa_threaded_mainloop_unlock(loop_);
        return core::ok();
    }

private:
    // Polls a state under the loop's lock until it reaches `wanted`, fails or times out.
    template <class Get, class State>
    core::Status wait_for(Get get, State wanted) {
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        while (true) {
            pa_threaded_mainloop_lock(loop_);
            State state = get();
            int error = pa_context_errno(context_);
            pa_threaded_mainloop_unlock(loop_);
            if (state == wanted) return core::ok();
            bool good = true;
            // Context and stream states use different "good" tests, chosen at compile time from
            // the State type.
            if constexpr (std::is_same_v<State, pa_context_state_t>) {
                good = PA_CONTEXT_IS_GOOD(state);
            } else {
                good = PA_STREAM_IS_GOOD(state);
            }
            // A bad state with no recorded error is reported as PA_ERR_UNKNOWN, so the failure
            // always carries a code.
            if (!good) return core::fail(pulse::stream_error(error == PA_OK ? PA_ERR_UNKNOWN : error));
            if (std::chrono::steady_clock::now() > deadline) return core::fail(pulse::stream_error(PA_ERR_TIMEOUT));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void close() {
        // Set first, so a failure callback fired during teardown is not reported.
        closing_ = true;
        // Only a running loop is locked; a loop that never started has no thread to exclude.
        if (running_) pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            // The callbacks are cleared before disconnecting, so the loop thread cannot call into
            // this object while it is destroyed.
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (running_) {
            pa_threaded_mainloop_unlock(loop_);
            // The loop is unlocked before stop, because stop waits for the loop thread, which may
            // need the lock to finish.
            pa_threaded_mainloop_stop(loop_);
            running_ = false;
        }
        if (loop_) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    void report(const std::string& text) {
        // exchange lets only the first error through, so a failure seen by both state callbacks
        // reaches on_error once.
        if (closing_ || reported_.exchange(true)) return;
        if (callbacks_.on_error) callbacks_.on_error(text);
    }

    static void on_context_state(pa_context* context, void* data) {
        auto* self = static_cast<PulseInputStream*>(data);
        auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            // While open() is still connecting there is no stream yet, and wait_for reports the
            // failure instead.
            if (self->stream_ != nullptr) {
                self->report(std::string("device unavailable: ") + pa_strerror(pa_context_errno(context)));
            }
        }
    }

    static void on_stream_state(pa_stream* stream, void* data) {
        auto* self = static_cast<PulseInputStream*>(data);
        auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            int error = pa_context_errno(pa_stream_get_context(stream));
            // A failure with no recorded error is reported as PA_ERR_KILLED.
            self->report(pulse::stream_error(error == PA_OK ? PA_ERR_KILLED : error));
        }
    }

    static void on_read(pa_stream* stream, std::size_t, void* data) {
        auto* self = static_cast<PulseInputStream*>(data);
        // Drains every available fragment in one callback; each peek must be followed by a drop to
        // advance.
        while (pa_stream_readable_size(stream) > 0) {
            const void* bytes = nullptr;
            std::size_t length = 0;
            if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) return;
            // A hole (no data, but a length) is dropped.
            if (bytes && self->callbacks_.on_data) {
                // length is in bytes, so a 7680-byte F32 fragment becomes 1920 samples (960 stereo
                // frames).
                self->callbacks_.on_data(RawBuffer{bytes, length / sizeof(float), SampleFormat::F32});
            }
            // Holes are dropped as well, or the same hole would be peeked again.
            pa_stream_drop(stream);
        }
    }

    StreamCallbacks callbacks_;
    std::chrono::milliseconds timeout_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool running_ = false;
    // Atomic because report() reads these on the loop thread while the owning thread closes.
    std::atomic<bool> closing_{false};
    std::atomic<bool> reported_{false};
};

}  // namespace

PulseBackend::PulseBackend(std::chrono::milliseconds timeout) : timeout_(timeout) {}

core::Result<std::vector<Endpoint>> PulseBackend::list_endpoints() {
    // A fresh Query for each call; nothing is kept between listings.
    auto query = VEL_TRY(Query::connect(timeout_));
    std::vector<DataFlow> flows;
    auto infos = VEL_TRY(endpoint_infos(query, &flows));
    std::vector<Endpoint> out;
    // Pairs each info with the flow recorded at the same index.
    for (std::size_t i = 0; i < infos.size(); ++i) out.push_back({infos[i].name, friendly_name(infos[i]), flows[i]});
    return out;
}

std::optional<Endpoint> PulseBackend::default_endpoint(DataFlow flow) {
    // Any failure along the way yields no endpoint rather than an error.
    auto query = Query::connect(timeout_);
    if (!query) return std::nullopt;
    auto defaults = query->defaults();
    if (!defaults) return std::nullopt;
    const std::string& wanted = flow == DataFlow::Render ? defaults->sink : defaults->source;
    auto infos = flow == DataFlow::Render ? query->sinks() : query->sources();
    if (!infos) return std::nullopt;
    for (const auto& info : *infos) {
        // A monitor as the default source would record the speakers as the microphone.
        if (info.name != wanted || info.is_monitor) continue;
        return Endpoint{info.name, friendly_name(info), flow};
    }
    return std::nullopt;
}

core::Result<DeviceStreamConfig> PulseBackend::default_config(const Endpoint& endpoint) {
    auto query = VEL_TRY(Query::connect(timeout_));
    auto info = VEL_TRY(find_info(query, endpoint));
    // The server converts to float at the device's own rate and channel count.
    return DeviceStreamConfig{info.rate, info.channels, SampleFormat::F32, std::nullopt};
}

core::Result<std::vector<SupportedConfigRange>> PulseBackend::supported_configs(const Endpoint& endpoint) {
    // One range pinned to the default rate and channels, so config_from_range on it gives back the
    // default config.
    auto config = VEL_TRY(default_config(endpoint));
    return std::vector<SupportedConfigRange>{
        {config.channels, config.sample_rate, config.sample_rate, std::nullopt, SampleFormat::F32}};
}

core::Result<std::unique_ptr<InputStream>> PulseBackend::build_input_stream(const Endpoint& endpoint,
                                                                            const DeviceStreamConfig& config,
                                                                            StreamCallbacks callbacks) {
    // The record stream is always opened as float, so any other format is refused before
    // connecting.
    if (config.format != SampleFormat::F32) {
        return core::fail(std::string("Unsupported sample format: ") + std::string(sample_format_name(config.format)));
    }
    std::string source = endpoint.id;
    if (endpoint.flow == DataFlow::Render) {
        auto query = VEL_TRY(Query::connect(timeout_));
        // A render endpoint is recorded through its sink's monitor source, looked up afresh; a
        // sink that has vanished fails with NotFound.
        source = VEL_TRY(find_info(query, endpoint)).monitor_source;
    }
    auto stream = std::make_unique<PulseInputStream>(std::move(callbacks), timeout_);
    // On failure the stream is destroyed here, and its close() releases whatever open() created.
    VEL_TRY_STATUS(stream->open(source, config, endpoint.flow));
    return std::unique_ptr<InputStream>(std::move(stream));
}

}  // namespace velmaris::audio

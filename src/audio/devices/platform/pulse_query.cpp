/*
 * Asks a PulseAudio-protocol server for its sinks, sources and default device names over one
 * connection, driven by a private main loop on the calling thread. Query::connect builds the loop
 * and context, connects, and runs run_until until the context is ready or dead. sinks(), sources()
 * and defaults() each start one server operation whose callback fills state on the stack, then run
 * run_until until that callback marks it done. Each wait gets the full timeout given to connect.
 */
#include "audio/devices/platform/pulse_query.hpp"

#include <pulse/pulseaudio.h>

namespace velmaris::audio::pulse {
namespace {

// A device counts as unplugged only when it has an active port and that port reports
// PA_PORT_AVAILABLE_NO; no active port leaves it plugged.
template <class Info>
bool port_unplugged(const Info* info) {
    return info->active_port != nullptr && info->active_port->available == PA_PORT_AVAILABLE_NO;
}

struct ListState {
    std::vector<DeviceInfo> devices;
    bool done = false;
    bool failed = false;
};

// These overload pairs let one on_device template read both info types: a sink is never a monitor,
// and a source has no monitor source of its own.
bool is_monitor(const pa_sink_info*) { return false; }
bool is_monitor(const pa_source_info* info) { return info->monitor_of_sink != PA_INVALID_INDEX; }
std::string monitor_source(const pa_sink_info* info) {
    return info->monitor_source_name ? info->monitor_source_name : "";
}
std::string monitor_source(const pa_source_info*) { return {}; }

// One entry of a sink or source listing.
template <class Info>
void on_device(pa_context*, const Info* info, int eol, void* data) {
    auto* state = static_cast<ListState*>(data);
    // libpulse calls once more after the last entry, with info not to be read: a positive eol is a
    // normal end, a negative one an error.
    if (eol != 0) {
        state->failed = eol < 0;
        state->done = true;
        return;
    }
    DeviceInfo d;
    d.name = info->name ? info->name : "";
    d.description = info->description ? info->description : "";
    d.monitor_source = monitor_source(info);
    d.is_monitor = is_monitor(info);
    d.rate = info->sample_spec.rate;
    d.channels = info->sample_spec.channels;
    d.unplugged = port_unplugged(info);
    state->devices.push_back(std::move(d));
}

}  // namespace

std::string backend_error(int pa_error) {
    return std::string("A backend-specific error has occurred: ") + pa_strerror(pa_error);
}

std::string stream_error(int pa_error) {
    switch (pa_error) {
        case PA_ERR_KILLED:
        case PA_ERR_NOENTITY: return "The requested device is no longer available";
        case PA_ERR_ACCESS: return "access denied";
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_CONNECTIONTERMINATED: return std::string("device unavailable: ") + pa_strerror(pa_error);
        default: return pa_strerror(pa_error);
    }
}

Query::Query(pa_mainloop* loop, pa_context* context, std::chrono::milliseconds timeout)
    : loop_(loop), context_(context), timeout_(timeout) {}

Query::Query(Query&& other) noexcept
    : loop_(std::exchange(other.loop_, nullptr)),
      context_(std::exchange(other.context_, nullptr)),
      timeout_(other.timeout_) {}

// The context is disconnected and released before the loop whose API it was created on is freed.
Query::~Query() {
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_mainloop_free(loop_);
}

core::Result<Query> Query::connect(std::chrono::milliseconds timeout) {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return core::fail(backend_error(PA_ERR_INTERNAL));
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Velmaris");
    pa_context* context = pa_context_new_with_proplist(pa_mainloop_get_api(loop), "Velmaris", props);
    pa_proplist_free(props);
    if (!context) {
        pa_mainloop_free(loop);
        return core::fail(backend_error(PA_ERR_INTERNAL));
    }
    // Wrapped before connecting, so every failing return below frees the loop and context through
    // the destructor.
    Query query(loop, context, timeout);
    // A null server selects libpulse's default server; NOAUTOSPAWN keeps libpulse from starting a
    // server when none runs.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return core::fail(query.failure());
    }
    // Stops on READY or on any failed or terminated state, so a refused connection ends the wait
    // at once instead of at the time-out; the READY check after tells the two apart.
    bool ready = query.run_until([&] {
        auto state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(context) != PA_CONTEXT_READY) return core::fail(query.failure());
    return query;
}

bool Query::run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (!done()) {
        // With the connection dead nothing more will arrive; done() is asked once more so a result
        // delivered just before the failure still counts.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return done();
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // pa_mainloop_prepare takes its timeout in microseconds, hence the cast above.
        if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0) return false;
        if (pa_mainloop_poll(loop_) < 0) return false;
        if (pa_mainloop_dispatch(loop_) < 0) return false;
    }
    return true;
}

std::string Query::failure() const {
    int error = pa_context_errno(context_);
    // A time-out leaves the context without an error code, so PA_OK is reported as PA_ERR_TIMEOUT.
    return backend_error(error == PA_OK ? PA_ERR_TIMEOUT : error);
}

template <class Start>
core::Result<std::vector<DeviceInfo>> Query::list(Start start) {
    ListState state;
    pa_operation* op = start(context_, &state);
    if (!op) return core::fail(failure());
    bool finished = run_until([&] { return state.done; });
    pa_operation_unref(op);
    // An unfinished wait or a negative end of list fails the whole listing, and any entries
    // already gathered are discarded.
    if (!finished || state.failed) return core::fail(failure());
    return std::move(state.devices);
}

core::Result<std::vector<DeviceInfo>> Query::sinks() {
    return list([](pa_context* c, ListState* state) {
        return pa_context_get_sink_info_list(c, on_device<pa_sink_info>, state);
    });
}

core::Result<std::vector<DeviceInfo>> Query::sources() {
    return list([](pa_context* c, ListState* state) {
        return pa_context_get_source_info_list(c, on_device<pa_source_info>, state);
    });
}

core::Result<ServerDefaults> Query::defaults() {
    struct State {
        ServerDefaults defaults;
        bool done = false;
    } state;
    auto on_info = [](pa_context*, const pa_server_info* info, void* data) {
        auto* s = static_cast<State*>(data);
        // info is null when the request failed; the names then stay empty and the call still
        // succeeds.
        if (info) {
            s->defaults.sink = info->default_sink_name ? info->default_sink_name : "";
            s->defaults.source = info->default_source_name ? info->default_source_name : "";
        }
        s->done = true;
    };
    pa_operation* op = pa_context_get_server_info(context_, on_info, &state);
    if (!op) return core::fail(failure());
    bool finished = run_until([&] { return state.done; });
    pa_operation_unref(op);
    if (!finished) return core::fail(failure());
    return state.defaults;
}

}  // namespace velmaris::audio::pulse

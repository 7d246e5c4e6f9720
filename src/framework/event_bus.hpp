// Events between the native core and the page's windows.
//
// `emit` sends to every window and every native listener of the name;
// `emit_to` sends to the window with that label (and to native listeners that
// listen to any target or to that label). Page-side emits enter through the
// same two calls. Windows are attached as sinks that receive the event
// message text of docs/bridge-protocol.md.
//
// Native handlers run on the emitting thread, after the bus lock is released;
// they must return quickly (spawn work on the runtime). A handler may listen,
// unlisten or emit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"

namespace velmaris::framework {

struct Event {
    std::string name;
    core::Json payload;
    std::uint64_t id = 0;
    std::optional<std::string> target;  // window label of emit_to, none for emit
};

using EventHandler = std::function<void(const Event&)>;
using ListenerId = std::uint64_t;

class EventBus {
public:
    // Receives the event message text; an error means the window could not take it.
    using WindowSink = std::function<core::Status(const std::string& message)>;

    ListenerId listen(std::string event, EventHandler handler);
    // Only events sent to every window or to `label`.
    ListenerId listen_to(std::string label, std::string event, EventHandler handler);
    ListenerId once(std::string event, EventHandler handler);
    // Every event of every name (for tests and diagnostics).
    ListenerId listen_all(EventHandler handler);
    void unlisten(ListenerId id);

    // Delivers to every window; the first window failure is returned after all were tried.
    core::Status emit(std::string_view event, core::Json payload);
    core::Status emit_to(std::string_view label, std::string_view event, core::Json payload);

    template <class T>
        requires(!std::is_convertible_v<T, core::Json>)
    core::Status emit(std::string_view event, const T& record) {
        return emit(event, core::record::to_json(record));
    }
    template <class T>
        requires(!std::is_convertible_v<T, core::Json>)
    core::Status emit_to(std::string_view label, std::string_view event, const T& record) {
        return emit_to(label, event, core::record::to_json(record));
    }

    void attach_window(std::string label, WindowSink sink);
    void detach_window(const std::string& label);
    std::vector<std::string> window_labels() const;

    // {"kind":"event","event":…,"id":…,"payload":…}
    static std::string event_message(const Event& event);

private:
    struct Listener {
        ListenerId id;
        std::string event;                  // empty: every event
        std::optional<std::string> label;   // only this target (or every window)
        bool once;
        EventHandler handler;
    };
    core::Status deliver(Event event);

    mutable std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::vector<std::pair<std::string, WindowSink>> windows_;
    std::atomic<std::uint64_t> next_listener_{1};
    std::atomic<std::uint64_t> next_event_{1};
};

}  // namespace velmaris::framework

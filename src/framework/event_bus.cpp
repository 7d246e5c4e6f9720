/*
 * Keeps listeners and window sinks in two lists under one mutex. Each delivery copies the matching
 * handlers and sinks out under the lock, then calls them without it. Event ids and listener ids
 * come from separate atomic counters. Sinks get one compact JSON text, built once per delivery
 * before any native handler runs.
 */
#include "framework/event_bus.hpp"

#include <algorithm>

namespace velmaris::framework {

ListenerId EventBus::listen(std::string event, EventHandler handler) {
    std::lock_guard lock(mutex_);
    const auto id = next_listener_++;
    listeners_.push_back({id, std::move(event), std::nullopt, false, std::move(handler)});
    return id;
}

ListenerId EventBus::listen_to(std::string label, std::string event, EventHandler handler) {
    std::lock_guard lock(mutex_);
    const auto id = next_listener_++;
    listeners_.push_back({id, std::move(event), std::move(label), false, std::move(handler)});
    return id;
}

ListenerId EventBus::once(std::string event, EventHandler handler) {
    std::lock_guard lock(mutex_);
    const auto id = next_listener_++;
    listeners_.push_back({id, std::move(event), std::nullopt, true, std::move(handler)});
    return id;
}

ListenerId EventBus::listen_all(EventHandler handler) {
    std::lock_guard lock(mutex_);
    const auto id = next_listener_++;
    // An empty event name matches every name in deliver, so this listener sees all events.
    listeners_.push_back({id, std::string(), std::nullopt, false, std::move(handler)});
    return id;
}

void EventBus::unlisten(ListenerId id) {
    std::lock_guard lock(mutex_);
    // Removing an id that is absent, or already removed by a once-delivery, does nothing.
    std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

core::Status EventBus::emit(std::string_view event, core::Json payload) {
    return deliver({std::string(event), std::move(payload), next_event_++, std::nullopt});
}

core::Status EventBus::emit_to(std::string_view label, std::string_view event, core::Json payload) {
    return deliver({std::string(event), std::move(payload), next_event_++, std::string(label)});
}

void EventBus::attach_window(std::string label, WindowSink sink) {
    std::lock_guard lock(mutex_);
    // Attaching a label that is already attached replaces its sink rather than adding a second
    // one.
    std::erase_if(windows_, [&](const auto& w) { return w.first == label; });
    windows_.emplace_back(std::move(label), std::move(sink));
}

void EventBus::detach_window(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w.first == label; });
}

std::vector<std::string> EventBus::window_labels() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& w : windows_) labels.push_back(w.first);
    return labels;
}

std::string EventBus::event_message(const Event& event) {
    core::Json message = core::Json::object();
    message["kind"] = "event";
    message["event"] = event.name;
    message["id"] = event.id;
    message["payload"] = event.payload;
    return core::to_compact_text(message);
}

core::Status EventBus::deliver(Event event) {
    std::vector<EventHandler> handlers;
    std::vector<WindowSink> sinks;
    {
        std::lock_guard lock(mutex_);
        for (auto it = listeners_.begin(); it != listeners_.end();) {
            const bool name_matches = it->event.empty() || it->event == event.name;
            // A listener without a label takes everything; one with a label takes broadcasts and
            // events aimed at it. For example, label "main" matches emit and emit_to("main") but
            // not emit_to("settings").
            const bool target_matches = !it->label || !event.target || *it->label == *event.target;
            if (name_matches && target_matches) {
                handlers.push_back(it->handler);
                // A once-listener is erased while still under the lock, so a second delivery
                // racing this one cannot call it again.
                if (it->once) {
                    it = listeners_.erase(it);
                    continue;
                }
            }
            ++it;
        }
        for (const auto& [label, sink] : windows_)
            if (!event.target || label == *event.target) sinks.push_back(sink);
    }
    core::Status result = core::ok();
    if (!sinks.empty()) {
        const auto message = event_message(event);
        for (const auto& sink : sinks) {
            auto status = sink(message);
            // Every sink is still tried; only the first failure is kept and returned.
            if (!status && result) result = std::move(status);
        }
    }
    // Handlers run after the lock is released, so they may listen, unlisten or emit without
    // deadlocking. A handler unlistened meanwhile can still be called from this copy.
    for (const auto& handler : handlers) handler(event);
    return result;
}

}  // namespace velmaris::framework

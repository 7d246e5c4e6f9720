// The setup hook: wires the running application together, in a fixed
// order, on the main thread, after the window `main` exists and before the
// run-event handler sees Ready. Also the two small forwarders of events to
// the page that live beside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "framework/app.hpp"
#include "framework/event_bus.hpp"

namespace velmaris::shell {

inline constexpr const char* kDevtoolsVariable = "VELMARIS_DEVTOOLS";
// Raised with the links of the program's schemes that it was asked to open;
// the payload is the list's JSON text, as one JSON string.
inline constexpr const char* kNewDeepLinkEvent = "deep-link://new-url";

// Fails only when the deep-link registration fails (start-up ends before
// the tray and the database) and when the database set-up fails ("Failed to
// initialize database: …").
core::Status setup_app(framework::App& app);

// Forwards a `deep-link://new-url` event to the page as `deep-link`.
void emit_deep_link(framework::App& app, const framework::Event& event);

// A change reported by the system-audio detector: started with the names of
// the applications that play sound, or stopped.
struct SystemAudioEvent {
    bool started = false;
    std::vector<std::string> apps;  // only when started
};
void emit_system_audio_event(framework::App& app, const SystemAudioEvent& event);

// The deep-link payload text as it may be logged: each link without its
// query or fragment, which can carry tokens.
std::string deep_links_for_log(std::string_view payload_text);

}  // namespace velmaris::shell

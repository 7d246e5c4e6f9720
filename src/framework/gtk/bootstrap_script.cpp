#include "framework/gtk/bootstrap_script.hpp"

#include "core/json.hpp"

namespace velmaris::framework::gtk {

std::string bootstrap_script(const std::string& window_label) {
    return "(function () {\n"
           "  if (window.__VELMARIS_BRIDGE__) return;\n"
           "  window.__VELMARIS_BRIDGE__ = { windowLabel: " +
           core::to_compact_text(core::Json(window_label)) +
           ", deliver: function () {} };\n"
           "})();\n";
}

std::string event_delivery_script(const std::string& event_message) {
    // JSON text is a valid script expression, so the message goes in as it is.
    return "window.__VELMARIS_BRIDGE__ && window.__VELMARIS_BRIDGE__.deliver(" + event_message + ");";
}

}  // namespace velmaris::framework::gtk

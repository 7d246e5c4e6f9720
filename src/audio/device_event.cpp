/*
 * Turns a DeviceEvent into the page's tagged JSON object; each type writes only the fields that
 * type uses.
 */
#include "audio/device_event.hpp"

namespace velmaris::audio {

core::Json device_event_json(const DeviceEvent& event) {
    core::Json out = core::Json::object();
    switch (event.type) {
        // Disconnected and reconnected share the name and role fields; the role goes out as
        // capture_role_name's text.
        case DeviceEvent::Type::DeviceDisconnected:
        case DeviceEvent::Type::DeviceReconnected:
            out["type"] = event.type == DeviceEvent::Type::DeviceDisconnected ? "DeviceDisconnected" : "DeviceReconnected";
            out["device_name"] = event.device_name;
            out["device_type"] = std::string(capture_role_name(event.device_type));
            break;
        // List changes carry nothing beyond the tag.
        case DeviceEvent::Type::DeviceListChanged: out["type"] = "DeviceListChanged"; break;
        case DeviceEvent::Type::DefaultOutputChanged:
            out["type"] = "DefaultOutputChanged";
            out["new_device_name"] = event.new_device_name;
            break;
    }
    return out;
}

}  // namespace velmaris::audio

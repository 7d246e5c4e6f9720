// The tray icon and its menu. A menu is plain data, rebuilt whole on every
// change; choices arrive by item identifier on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace velmaris::framework {

struct MenuEntry {
    // An item without an identifier is a disabled label.
    std::optional<std::string> id;
    std::string label;
    bool enabled = true;
    bool separator = false;

    static MenuEntry item(std::string id, std::string label) { return {std::move(id), std::move(label), true, false}; }
    static MenuEntry text(std::string label) { return {std::nullopt, std::move(label), false, false}; }
    static MenuEntry divider() { return {std::nullopt, {}, false, true}; }
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

using Menu = std::vector<MenuEntry>;

struct TraySpec {
    std::string id;
    std::string tooltip;
    Menu menu;
    std::function<void(const std::string& item_id)> on_menu;
};

class Tray {
public:
    virtual ~Tray() = default;
    virtual const std::string& id() const = 0;
    virtual core::Status set_menu(Menu menu) = 0;
};

class TrayHost {
public:
    virtual ~TrayHost() = default;
    virtual core::Result<std::shared_ptr<Tray>> create(TraySpec spec) = 0;
    virtual std::shared_ptr<Tray> find(const std::string& id) const = 0;
    // Whether the desktop shows tray icons at all (a StatusNotifier host runs).
    // Without one, hiding a window to the tray would strand it.
    virtual bool icons_visible() const = 0;
};

}  // namespace velmaris::framework

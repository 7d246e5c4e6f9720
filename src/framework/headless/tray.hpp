// A headless tray: the icon's menu is kept as data for tests to read, a test
// chooses items by identifier, and whether the desktop shows tray icons at
// all is a switch (on by default).
//
// Thread-safety: every member may be called from any thread. choose() runs
// the menu handler on the calling thread (the main thread in tests).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "framework/headless/failures.hpp"
#include "framework/tray.hpp"

namespace velmaris::framework::headless {

class HeadlessTray final : public Tray {
public:
    HeadlessTray(TraySpec spec, FailureSwitch& failures);

    const std::string& id() const override { return id_; }
    core::Status set_menu(Menu menu) override;

    // ---- for tests ----
    Menu menu() const;
    const std::string& tooltip() const { return tooltip_; }
    // How many times set_menu() replaced the menu.
    std::size_t menu_updates() const;
    void choose(const std::string& item_id) const;

private:
    std::string id_;
    std::string tooltip_;
    std::function<void(const std::string&)> on_menu_;
    FailureSwitch& failures_;
    mutable std::mutex mutex_;
    Menu menu_;
    std::size_t updates_ = 0;
};

class HeadlessTrayHost final : public TrayHost {
public:
    core::Result<std::shared_ptr<Tray>> create(TraySpec spec) override;
    std::shared_ptr<Tray> find(const std::string& id) const override;
    bool icons_visible() const override { return icons_visible_.load(); }

    // ---- for tests ----
    void set_icons_visible(bool visible) { icons_visible_ = visible; }
    std::shared_ptr<HeadlessTray> tray(const std::string& id) const;
    // "create" and "set_menu" fail on request.
    FailureSwitch& failures() { return failures_; }

private:
    FailureSwitch failures_;
    std::atomic<bool> icons_visible_{true};
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<HeadlessTray>> trays_;
};

}  // namespace velmaris::framework::headless

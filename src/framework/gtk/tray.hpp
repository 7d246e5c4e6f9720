// Tray icons through libayatana-appindicator3 (StatusNotifierItem). The menu
// is plain data, rebuilt as a GtkMenu on every change; a chosen item's
// identifier reaches the tray's menu handler on the main thread.
//
// AppIndicator never reports that no desktop shows its icon, so
// icons_visible() asks the session bus whether a StatusNotifier host is
// registered with the watcher, each time it is called.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/main_thread.hpp"
#include "framework/tray.hpp"

namespace velmaris::framework::gtk {

class GtkTrayHost final : public TrayHost {
public:
    // `icon_folder`: a folder holding "32x32.png"; the theme's icon otherwise.
    GtkTrayHost(std::shared_ptr<MainThread> main_thread, std::optional<std::filesystem::path> icon_folder);
    ~GtkTrayHost() override;

    core::Result<std::shared_ptr<Tray>> create(TraySpec spec) override;
    std::shared_ptr<Tray> find(const std::string& id) const override;
    bool icons_visible() const override;

private:
    std::shared_ptr<MainThread> main_thread_;
    std::optional<std::filesystem::path> icon_folder_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Tray>> trays_;
};

// Whether a StatusNotifier host is registered on the session bus.
bool status_notifier_host_present();

}  // namespace velmaris::framework::gtk

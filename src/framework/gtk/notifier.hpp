// Desktop notifications through libnotify (the session bus's notification
// server). Linux asks for no permission, so it is always granted.
#pragma once

#include <mutex>
#include <string>

#include "framework/desktop.hpp"

namespace velmaris::framework::gtk {

class LibnotifyNotifier final : public Notifier {
public:
    explicit LibnotifyNotifier(std::string application_name);
    ~LibnotifyNotifier() override;

    // Errors: "Failed to show notification: …" (no notification server, …).
    core::Status show(const std::string& title, const std::string& body) override;
    bool permission_granted() const override { return true; }

private:
    std::string application_name_;
    std::mutex mutex_;  // libnotify is not meant for several threads at once
    bool initialised_ = false;
};

}  // namespace velmaris::framework::gtk

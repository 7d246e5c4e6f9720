// The whole application without a display, for command tests: the headless
// backend, folders under a fresh temporary root (never the real home), the
// program's configuration and command table with every body attached, and
// a record of every event sent.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "framework/app.hpp"
#include "framework/headless/facilities.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::testing {

class HeadlessApp {
public:
    struct Reply {
        bool handled = false;  // false: "Command … not found"
        bool ok = false;
        core::Json value;      // the result, or the error text
    };

    HeadlessApp();
    ~HeadlessApp();

    framework::App& app() { return *app_; }
    framework::headless::HeadlessFacilities& backend() { return backend_; }
    const TempDir& root() const { return root_; }
    // The application-data folder (not created).
    std::filesystem::path app_data() const;

    // Calls a command as the page would and waits for its answer.
    Reply invoke(const std::string& name, core::Json args = core::Json::object(),
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Events sent so far under that name, oldest first.
    std::vector<framework::Event> events(const std::string& name) const;
    // Waits until an event of that name was sent.
    bool wait_for_event(const std::string& name, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

private:
    TempDir root_{"velmaris-app"};
    framework::headless::HeadlessFacilities backend_;
    std::unique_ptr<framework::App> app_;
    mutable std::mutex mutex_;
    std::vector<framework::Event> events_;
};

}  // namespace velmaris::testing

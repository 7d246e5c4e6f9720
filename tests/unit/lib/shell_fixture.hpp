// A headless application for shell tests: the headless backend, folders
// under a temporary root, the program's configuration with its window
// `main`, and seams whose recording and dictation state a test sets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/deployment.hpp"
#include "core/runtime.hpp"
#include "framework/app.hpp"
#include "framework/headless/facilities.hpp"
#include "lib/app_config.hpp"
#include "lib/command_table.hpp"
#include "lib/seams.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::testing {

// Recording control and dictation as the tray and the quit path see them.
class FakeSubsystems {
public:
    void set_recording(bool recording, bool paused = false) {
        std::lock_guard lock(mutex_);
        status_.is_recording = recording;
        status_.is_paused = paused;
    }
    // Makes the next stop fail with `text` (the recording goes on).
    void fail_stop(std::string text) {
        std::lock_guard lock(mutex_);
        stop_failure_ = std::move(text);
    }
    void set_dictation(bool enabled, shell::DictationState state = {}) {
        std::lock_guard lock(mutex_);
        dictation_enabled_ = enabled;
        dictation_ = state;
    }
    int stops() const { return stops_.load(); }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    // The default seams with these fakes in place of recording and dictation.
    shell::Seams seams() {
        auto s = shell::default_seams();
        s.get_recording_state = [this] {
            std::lock_guard lock(mutex_);
            return status_;
        };
        s.stop_recording = [this](framework::App&, const std::string& save_path) -> core::Status {
            std::lock_guard lock(mutex_);
            ++stops_;
            calls_.push_back("stop:" + save_path);
            if (!stop_failure_.empty()) return core::fail(std::exchange(stop_failure_, {}));
            status_ = {};
            return core::ok();
        };
        s.pause_recording = [this](framework::App&) -> core::Status {
            std::lock_guard lock(mutex_);
            calls_.push_back("pause");
            if (!status_.is_recording) return core::fail("No recording is currently active");
            if (status_.is_paused) return core::fail("Recording is already paused");
            status_.is_paused = true;
            return core::ok();
        };
        s.resume_recording = [this](framework::App&) -> core::Status {
            std::lock_guard lock(mutex_);
            calls_.push_back("resume");
            if (!status_.is_paused) return core::fail("Recording is not paused");
            status_.is_paused = false;
            return core::ok();
        };
        s.dictation_enabled = [this] {
            std::lock_guard lock(mutex_);
            return dictation_enabled_;
        };
        s.dictation_state = [this] {
            std::lock_guard lock(mutex_);
            auto state = dictation_;
            state.enabled = dictation_enabled_;
            return state;
        };
        s.initialize_database = [](framework::App&) { return core::ok(); };
        return s;
    }

private:
    mutable std::mutex mutex_;
    shell::RecordingStatus status_;
    std::string stop_failure_;
    bool dictation_enabled_ = false;
    shell::DictationState dictation_;
    std::atomic<int> stops_{0};
    std::vector<std::string> calls_;
};

class ShellTest : public ::testing::Test {
protected:
    ShellTest() = default;
    // Background tasks refer to the application and to members of the
    // derived fixtures: they finish here, before any of those is destroyed
    // (a destructor of this base would run only after the derived members
    // are gone).
    void TearDown() override { settle(std::chrono::seconds(10)); }

    // Builds the application (call once, after changing `seams` if needed).
    framework::App& build_app(bool with_main_window = true) {
        installed_ = std::make_unique<shell::ScopedSeams>(seams);
        auto config = shell::build_app_config(core::DeploymentSettings{});
        app_ = std::make_unique<framework::App>(
            framework::AppOptions{config, paths ? *paths : core::Paths::rooted_at(root.path(), config.identifier),
                                  shell::command_table(),
                                  [](std::function<void()> task) { core::runtime().spawn(std::move(task)); }},
            backend.facilities());
        app_->windows().connect_events(app_->events());
        if (with_main_window) {
            auto created = app_->windows().create(app_->config().windows.front());
            EXPECT_TRUE(created.has_value());
        }
        return *app_;
    }

    framework::App& app() { return *app_; }
    std::shared_ptr<framework::headless::HeadlessWindow> main_window() { return backend.windows->window("main"); }

    // Every event the bus carried, by name, in order.
    void record_events() {
        app_->events().listen_all([this](const framework::Event& event) {
            std::lock_guard lock(events_mutex_);
            events_.push_back(event);
        });
    }
    std::vector<framework::Event> events_named(const std::string& name) const {
        std::lock_guard lock(events_mutex_);
        std::vector<framework::Event> out;
        for (const auto& e : events_)
            if (e.name == name) out.push_back(e);
        return out;
    }

    // Waits for the runtime's tasks, running what they post to the main thread meanwhile.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            backend.main_thread->pump();
            // Counts timers due within the wait, so the 100 ms tray refresh is waited for.
            if (core::runtime().wait_idle(std::chrono::milliseconds(300)) && backend.main_thread->pending() == 0)
                return true;
        }
        return false;
    }

    TempDir root;
    framework::headless::HeadlessFacilities backend = framework::headless::make_headless_facilities();
    FakeSubsystems fakes;
    shell::Seams seams = fakes.seams();
    std::optional<core::Paths> paths;  // none: everything under `root`

private:
    std::unique_ptr<shell::ScopedSeams> installed_;
    std::unique_ptr<framework::App> app_;
    mutable std::mutex events_mutex_;
    std::vector<framework::Event> events_;
};

}  // namespace velmaris::testing

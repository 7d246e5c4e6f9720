/*
 * Builds a complete application over the headless backend for command tests and drives it the way
 * the page does. The constructor assembles the configuration, paths under the temporary root, the
 * command table and a spawn function that hands tasks to the shared runtime, then records every
 * event under a mutex. invoke sends one command through the dispatcher and blocks on a promise
 * that the reply callback fulfils. events and wait_for_event read the recorded list. The
 * destructor waits for runtime tasks so none outlive the app.
 */
#include "support/headless_app.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/deployment.hpp"
#include "core/paths.hpp"
#include "core/runtime.hpp"
#include "lib/app_config.hpp"
#include "lib/command_table.hpp"
#include "lib/commands.hpp"

namespace velmaris::testing {

HeadlessApp::HeadlessApp() : backend_(framework::headless::make_headless_facilities()) {
    core::DeploymentSettings deployment;
    auto config = shell::build_app_config(deployment);
    // Rooting the paths in the temporary folder keeps the app out of the real home. Command bodies
    // run on the shared runtime, which is why the destructor waits for it to go idle.
    framework::AppOptions options{config, core::Paths::rooted_at(root_.path(), deployment.identifier),
                                  shell::command_table(), [](std::function<void()> task) {
                                      core::runtime().spawn(std::move(task));
                                  }};
    app_ = std::make_unique<framework::App>(std::move(options), backend_.facilities());
    // A failed attachment becomes a test failure, but construction continues.
    const auto attached = shell::attach_all_commands(app_->commands());
    EXPECT_TRUE(attached.has_value()) << (attached ? "" : attached.error().message);
    // The listener may be called from runtime threads, so appends take the same mutex that
    // events() takes.
    app_->events().listen_all([this](const framework::Event& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    });
}

HeadlessApp::~HeadlessApp() {
    // Tasks of this application (commands, timers due soon) end before it goes.
    core::runtime().wait_idle(std::chrono::seconds(5));
}

std::filesystem::path HeadlessApp::app_data() const {
    // When no app-data folder is known, it falls back to a "missing" entry under the root, so the
    // answer always lies inside the temporary root.
    return app_->paths().app_data_dir().value_or(root_.path() / "missing");
}

HeadlessApp::Reply HeadlessApp::invoke(const std::string& name, core::Json args, std::chrono::milliseconds timeout) {
    // Shared ownership lets the reply callback outlive this call. If the wait times out, a late
    // answer still finds its promise.
    auto promise = std::make_shared<std::promise<std::pair<bool, core::Json>>>();
    auto future = promise->get_future();
    auto reply = std::make_shared<framework::Reply>(
        [promise](bool ok, core::Json value) { promise->set_value({ok, std::move(value)}); });
    Reply answer;
    answer.handled = app_->dispatcher().dispatch({name, std::move(args), "main", reply});
    // The dispatcher answers false when no command has that name. No reply will ever come in that
    // case, so the not-found text is returned at once without waiting.
    if (!answer.handled) {
        answer.value = framework::Dispatcher::not_found_text(name);
        return answer;
    }
    // On a timeout, handled is true, ok stays false and value stays empty, and a failure is added.
    if (future.wait_for(timeout) != std::future_status::ready) {
        ADD_FAILURE() << "no answer from " << name;
        return answer;
    }
    auto [ok, value] = future.get();
    answer.ok = ok;
    answer.value = std::move(value);
    return answer;
}

std::vector<framework::Event> HeadlessApp::events(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<framework::Event> found;
    for (const auto& event : events_)
        if (event.name == name) found.push_back(event);
    return found;
}

bool HeadlessApp::wait_for_event(const std::string& name, std::chrono::milliseconds timeout) const {
    // Polls every 10 ms by rereading the record through events(). An event sent before this call
    // already counts, so the first check returns true.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!events(name).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace velmaris::testing

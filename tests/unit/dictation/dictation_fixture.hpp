// A whole application for dictation tests: the headless backend, a migrated
// database, a fake microphone (48 kHz stereo float) and the fake dictation
// service, with short time limits. Puts the process-wide dictation state
// back to a fresh start when it ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "audio/devices/platform/fake_backend.hpp"
#include "core/runtime.hpp"
#include "database/setup.hpp"
#include "dictation/connection.hpp"
#include "dictation/hotkey.hpp"
#include "dictation/inject.hpp"
#include "dictation/mic_stream.hpp"
#include "dictation/overlay.hpp"
#include "dictation/session.hpp"
#include "dictation/session_state.hpp"
#include "fakes/dictation_service.hpp"
#include "support/headless_app.hpp"

namespace velmaris::testing {

// Stops the microphone stream and the socket first. Then it waits for socket tasks, injection
// restores and the runtime (up to 5 s), so the session and hotkey resets run after that background
// work has finished or the wait has run out.
inline void reset_dictation_process_state() {
    dictation::session::stop_mic_stream();
    dictation::session::close_warm_socket();
    dictation::session::wait_for_socket_tasks();
    dictation::inject::wait_for_restores();
    core::runtime().wait_idle(std::chrono::seconds(5));
    dictation::session::reset_for_tests();
    dictation::hotkey::reset_for_tests();
}

class DictationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets first in case an earlier test left state behind, then sets short limits, then
        // installs the fake backend.
        reset_dictation_process_state();
        using namespace std::chrono_literals;
        dictation::session::set_connection_limits({2s, 130s, 15s, 540s});
        dictation::session::set_result_display_times(50ms, 80ms);
        dictation::session::set_mic_start_limit(2s);
        dictation::inject::set_delays(1ms, 20ms);
        dictation::overlay::set_position_save_delay(40ms);
        dictation::hotkey::set_debounce(250ms);
        backend = std::make_shared<audio::FakeBackend>();
        // One capture endpoint, also made the default, is what the sessions open.
        backend->add(audio::FakeBackend::endpoint("mic", "Desk Mic", audio::DataFlow::Capture));
        backend->set_default(audio::DataFlow::Capture, "mic");
        // The backend is fully set up before ScopedBackend takes it.
        scoped = std::make_unique<audio::ScopedBackend>(backend);
        // A failed ASSERT here stops the test before its body runs.
        ASSERT_TRUE(database::setup::initialize_database(h.app()));
    }

    void TearDown() override {
        reset_dictation_process_state();
        // An empty argument passed after the reset restores the connection limits for whatever
        // runs next.
        dictation::session::set_connection_limits({});
    }

    // Sends the fake service's URL through the same dictation_set_auth command the app uses. Tests
    // pass another jwt to vary the token.
    void sign_in(const FakeDictationService& fake, const std::string& jwt = "tok") {
        auto answer = h.invoke("dictation_set_auth",
                               {{"auth", {{"backend_url", fake.base_url()}, {"api_key", "key"}, {"jwt", jwt}}}});
        ASSERT_TRUE(answer.ok) << answer.value;
    }
    void enable() { dictation::session::set_dictation_enabled(true); }

    // Pushes `blocks` blocks of 960 stereo frames (20 ms at 48 kHz) into the microphone.
    void speak(int blocks) {
        std::vector<float> block(1920, 0.25f);
        auto stream = backend->last_stream();
        if (!stream) return;  // the session ended before the microphone opened
        for (int i = 0; i < blocks; ++i) stream->deliver(block);
    }

    std::vector<std::string> phases() const {
        std::vector<std::string> out;
        // Collects the "state" field of every dictation-state event, in the order they were
        // emitted.
        for (const auto& e : h.events("dictation-state")) out.push_back(e.payload["state"].get<std::string>());
        return out;
    }
    // Succeeds only if the most recent state equals phase, checking every 5 ms. A matching state
    // that a later one has already replaced does not count.
    bool wait_phase(const std::string& phase, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < until) {
            const auto seen = phases();
            if (!seen.empty() && seen.back() == phase) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::vector<core::Json> errors() const {
        std::vector<core::Json> out;
        for (const auto& e : h.events("dictation-error")) out.push_back(e.payload);
        return out;
    }
    // Returns once a dictation-error event has been seen, or false after the timeout.
    bool wait_error(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return h.wait_for_event("dictation-error", timeout);
    }

    // Declared first, so it is destroyed last, after scoped and backend.
    HeadlessApp h;
    std::shared_ptr<audio::FakeBackend> backend;
    std::unique_ptr<audio::ScopedBackend> scoped;
};

}  // namespace velmaris::testing

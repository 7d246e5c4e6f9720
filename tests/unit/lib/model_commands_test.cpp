/*
 * Checks three commands through a headless app. set_local_recording toggles
 * local_ai::LOCAL_RECORDING_ACTIVE. Preloading the local transcription model waits until
 * LANGUAGE_READY is opened. The model-list command answers later without holding the dispatching
 * thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "fakes/llm_providers.hpp"
#include "lib/language.hpp"
#include "local_ai.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"

namespace velmaris::shell {
namespace {

using namespace std::chrono_literals;
using core::Json;

// Malformed arguments, either no active key or a number instead of a boolean, fail and leave the
// flag as it was. A valid call answers null.
TEST(ModelCommands, LocalRecordingFlagFollowsThePage) {
    testing::HeadlessApp h;
    ASSERT_TRUE(h.invoke("set_local_recording", {{"active", true}}).ok);
    EXPECT_TRUE(local_ai::LOCAL_RECORDING_ACTIVE);
    for (Json bad : {Json::object(), Json{{"active", 1}}}) {
        EXPECT_FALSE(h.invoke("set_local_recording", bad).ok);
        EXPECT_TRUE(local_ai::LOCAL_RECORDING_ACTIVE);
    }
    auto off = h.invoke("set_local_recording", {{"active", false}});
    ASSERT_TRUE(off.ok);
    EXPECT_TRUE(off.value.is_null());
    EXPECT_FALSE(local_ai::LOCAL_RECORDING_ACTIVE);
}

// If LANGUAGE_READY is still closed, the reply must not have arrived after 200 ms, and opening it
// releases the reply. If it was already open, the reply comes without waiting. The 10 s argument
// bounds how long invoke waits.
TEST(ModelCommands, PreloadWaitsForTheLanguageLoad) {
    testing::HeadlessApp h;
    testing::LogCapture logs;
    std::atomic<bool> answered{false};
    std::thread caller([&] {
        auto reply = h.invoke("preload_local_transcription_model", Json::object(), 10s);
        EXPECT_TRUE(reply.ok);
        EXPECT_TRUE(reply.value.is_null());
        answered = true;
    });
    if (!LANGUAGE_READY.is_open()) {
        std::this_thread::sleep_for(200ms);
        EXPECT_FALSE(answered);
        LANGUAGE_READY.open();
    }
    caller.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(logs.contains("Preloading local transcription model (frontend: route is local)"));
    EXPECT_TRUE(logs.contains("Local transcription model preloaded and ready"));
}

// The provider endpoints are global, so they are saved first and restored at the end. The queued
// answer is delayed 300 ms, so a dispatch that returns within 200 ms with the reply still
// unsettled shows the work runs elsewhere.
TEST(ModelCommands, TheModelListDoesNotHoldTheMainThread) {
    fakes::FakeLlmProviders fake;
    const auto saved = summary::provider_endpoints();
    summary::set_provider_endpoints(fake.endpoints());
    fakes::Reply slow = fakes::Reply::json(200, R"({"data":[{"id":"m"}]})");
    slow.delay = 300ms;
    fake.queue(slow);
    testing::HeadlessApp h;
    std::promise<std::pair<bool, Json>> answered;
    auto future = answered.get_future();
    // The callback fulfils the promise, letting the test wait up to 10 s for the answer that
    // arrives on another thread.
    auto reply = std::make_shared<framework::Reply>([&](bool ok, Json value) { answered.set_value({ok, std::move(value)}); });
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.app().dispatcher().dispatch({"get_openrouter_models", Json::object(), "main", reply}));
    // The dispatching (main) thread is free again before the service answers.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_FALSE(reply->settled());
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    auto [ok, value] = future.get();
    ASSERT_TRUE(ok) << value.dump();
    EXPECT_EQ(value[0]["id"], "m");
    summary::set_provider_endpoints(saved);
}

}  // namespace
}  // namespace velmaris::shell

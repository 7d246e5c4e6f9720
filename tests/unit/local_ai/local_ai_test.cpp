/*
 * Tests the local-AI gate, where two process-wide flags and a per-thread private-meeting scope
 * decide whether a named job may run on the device. The two flags are the cloud route and local
 * recording. The fixture resets both flags before and after each test, since they are globals that
 * other tests change too. The tests cover the gate's decision table and log line, the command that
 * sets the cloud route and logs only real changes, and run_with_meeting_privacy. That last
 * function opens the scope only for a private meeting and hands back the job's own result.
 */
#include <gtest/gtest.h>

#include <thread>

#include "local_ai.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"

namespace velmaris::local_ai {
namespace {

// Puts both flags back as a fresh process has them.
class LocalAi : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        CLOUD_ROUTE_ACTIVE = true;
        LOCAL_RECORDING_ACTIVE = false;
    }
};

TEST_F(LocalAi, TheGateDecidesByScopeRouteStrictnessAndLocalRecording) {
    struct Case { bool scope; bool cloud; bool strict; bool local_recording; bool allowed; };
    // In these rows, an open scope or an inactive cloud route allows the job. Otherwise a strict
    // job is refused even during local recording, and a non-strict job is allowed only while local
    // recording is active.
    const std::vector<Case> cases = {
        {true, true, true, false, true},    {true, true, false, false, true},  {false, false, true, false, true},
        {false, false, false, false, true}, {false, true, true, true, false},  {false, true, true, false, false},
        {false, true, false, true, true},   {false, true, false, false, false},
    };
    for (const auto& c : cases) {
        CLOUD_ROUTE_ACTIVE = c.cloud;
        LOCAL_RECORDING_ACTIVE = c.local_recording;
        std::optional<PrivateMeetingScope> scope;
        if (c.scope) scope.emplace();
        testing::LogCapture logs;
        auto verdict = ensure_local_allowed(c.strict, "Test job");
        EXPECT_EQ(verdict.has_value(), c.allowed) << c.scope << c.cloud << c.strict << c.local_recording;
        if (!c.allowed) {
            // A refusal returns a message naming the job and logs one line under local_ai, while
            // an allowed call logs nothing.
            EXPECT_EQ(verdict.error().message, "Local AI blocked: Test job is off while the cloud route is active");
            EXPECT_EQ(logs.messages_of("local_ai"),
                      std::vector<std::string>{"Local AI blocked: Test job refused to load (cloud route active)"});
        } else {
            EXPECT_TRUE(logs.messages_of("local_ai").empty());
        }
    }
}

TEST_F(LocalAi, TheCommandSetsTheRouteAndLogsOnlyChanges) {
    testing::HeadlessApp h;
    // With the route active, a strict job is refused before any command has run.
    EXPECT_FALSE(ensure_local_allowed(true, "StoneWisp LLM setup"));
    testing::LogCapture logs;
    ASSERT_TRUE(h.invoke("set_cloud_route_active", {{"active", true}}).ok);
    // Setting the same value twice logs nothing; only the change to false below produces a log
    // line.
    ASSERT_TRUE(h.invoke("set_cloud_route_active", {{"active", true}}).ok);
    EXPECT_TRUE(logs.messages_of("local_ai").empty());
    auto off = h.invoke("set_cloud_route_active", {{"active", false}});
    ASSERT_TRUE(off.ok);
    EXPECT_TRUE(off.value.is_null());
    EXPECT_EQ(logs.messages_of("local_ai"), std::vector<std::string>{"Local AI policy: cloud route active = false"});
    EXPECT_TRUE(ensure_local_allowed(true, "x"));
    // A missing key or a non-boolean value is rejected and leaves the flag unchanged.
    for (auto bad : {core::Json::object(), core::Json{{"active", "yes"}}}) {
        EXPECT_FALSE(h.invoke("set_cloud_route_active", bad).ok);
        EXPECT_FALSE(CLOUD_ROUTE_ACTIVE);
    }
}

TEST_F(LocalAi, OnlyAPrivateMeetingsOwnJobRunsInsideTheScope) {
    testing::MigratedDatabase db;
    ASSERT_TRUE(db.pool().execute_batch(
        "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('private', 'P', 'c', 'u');"
        "INSERT INTO meetings (id, title, created_at, updated_at, is_private) VALUES ('open', 'O', 'c', 'u', 0);"));
    // This is a strict gate with the route active, so it passes only while a private-meeting scope
    // is open on the calling thread.
    auto gate = [] { return ensure_local_allowed(true, "job"); };
    // The default is_private counts as private, while an explicit 0 and an unknown id both end in
    // failure.
    EXPECT_TRUE(run_with_meeting_privacy(db.pool(), "private", gate));
    EXPECT_FALSE(run_with_meeting_privacy(db.pool(), "open", gate));
    EXPECT_FALSE(run_with_meeting_privacy(db.pool(), "missing", gate));
    // The scope is closed again once each call returns.
    EXPECT_FALSE(in_private_meeting_scope());

    // Work the job hands to another thread is judged without the scope.
    auto spawned = run_with_meeting_privacy(db.pool(), "private", [&] {
        core::Status inner = core::ok();
        std::thread([&] { inner = gate(); }).join();
        return inner;
    });
    EXPECT_FALSE(spawned);

    // The job's own error comes back unchanged.
    auto failing = run_with_meeting_privacy(db.pool(), "private", []() -> core::Result<int> {
        return core::fail("On-device embeddings are unavailable in this build; indexing runs in the cloud.");
    });
    ASSERT_FALSE(failing);
    EXPECT_EQ(failing.error().message, "On-device embeddings are unavailable in this build; indexing runs in the cloud.");
}

}  // namespace
}  // namespace velmaris::local_ai

/*
 * Exercises App's command dispatcher. Bodies are attached by name to entries of the shell command
 * table. dispatch looks up the name and, when a body exists, runs it and settles a shared Reply
 * with an ok flag and a JSON value. The fixture builds App with threads from a ThreadSpawner and
 * joins them on teardown. call wraps dispatch with a promise so a test can wait for the reply. The
 * tests cover exact name matching, reading arguments from object or array bodies, optional and
 * managed-state arguments, deferred replies, slow bodies not blocking others, exceptions, and
 * one-time settlement.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "framework/app.hpp"
#include "lib/command_table.hpp"
#include "support/thread_spawner.hpp"

namespace velmaris::framework {
namespace {
using core::Json;
using namespace std::chrono_literals;

// Argument record read from the "args" key. The Describe specialization below names it
// RecordingArgs, which is the name that appears in rejection texts.
struct SavePathArgs {
    std::string save_path;
};

// Empty type used only as the key for managed state; nothing is read from it.
struct AppStateStub {};

}  // namespace
}  // namespace velmaris::framework

// Describe gives the record reader a type name for error texts and a tuple of fields. Because
// save_path is required, an object without it is rejected with "missing field", while a
// one-element array fills it by position.
template <>
struct velmaris::core::record::Describe<velmaris::framework::SavePathArgs> {
    static constexpr std::string_view name = "RecordingArgs";
    static auto fields() { return std::make_tuple(required("save_path", &velmaris::framework::SavePathArgs::save_path)); }
};

namespace velmaris::framework {
namespace {

// handled tells whether dispatch found a body; ok and value are filled only when a reply actually
// arrived.
struct Outcome {
    bool handled = false;
    bool ok = false;
    Json value;
};

class DispatcherTest : public ::testing::Test {
protected:
    // app takes a thread from spawner.spawn(). Members initialize in declaration order, and
    // spawner is declared first, so it exists by then.
    DispatcherTest() : app(shell::command_table(), spawner.spawn()) {}
    // Runs before members are destroyed, so threads started through spawner finish while app still
    // exists.
    ~DispatcherTest() override { spawner.join(); }

    // Dispatches and waits for the reply (when the call was handled).
    Outcome call(const std::string& name, CommandBody body = Json::object()) {
        // Held by shared_ptr so the capturing lambda stays copyable. The promise also lives as
        // long as the Reply, even if the reply fires after call has given up waiting.
        auto promise = std::make_shared<std::promise<std::pair<bool, Json>>>();
        auto future = promise->get_future();
        auto reply = std::make_shared<Reply>([promise](bool ok, Json value) { promise->set_value({ok, std::move(value)}); });
        Outcome outcome;
        outcome.handled = app.dispatcher().dispatch({name, std::move(body), "main", reply});
        // An unhandled call never replies, so waiting on it would only time out.
        if (!outcome.handled) return outcome;
        // A five-second bound keeps a body that never replies from hanging the suite; the outcome
        // then stays not ok.
        if (future.wait_for(5s) != std::future_status::ready) {
            ADD_FAILURE() << "no reply for " << name;
            return outcome;
        }
        auto [ok, value] = future.get();
        outcome.ok = ok;
        outcome.value = std::move(value);
        return outcome;
    }

    testing::ThreadSpawner spawner;
    App app;
};

TEST_F(DispatcherTest, NamesMatchByteForByte) {
    ASSERT_TRUE(app.commands().attach("get_recording_state", [](Invocation&) -> core::Result<bool> { return true; }));
    EXPECT_TRUE(call("get_recording_state").handled);
    for (const char* name : {"Get_recording_state", "get_recording_state ", "get_recording", "nope"}) {
        EXPECT_FALSE(call(name).handled) << name;
    }
    // The name is inserted verbatim, so its trailing space produces two spaces before "not found".
    EXPECT_EQ(Dispatcher::not_found_text("get_recording_state "), "Command get_recording_state  not found");
}

// check_first_launch is in the table but has no attached body in this fixture. dispatch therefore
// reports it unhandled instead of replying with an error.
TEST_F(DispatcherTest, TableNameWithoutBodyIsNotHandled) { EXPECT_FALSE(call("check_first_launch").handled); }

// attach fails both for a name that already has a body and for a name missing from the table. A
// one-letter near miss counts as missing.
TEST_F(DispatcherTest, AttachRefusesUnknownNamesAndDoubles) {
    const auto body = [](Invocation&) -> core::Status { return core::ok(); };
    EXPECT_TRUE(app.commands().attach("pause_recording", body));
    auto twice = app.commands().attach("pause_recording", body);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message, "Command pause_recording already has a body");
    auto unknown = app.commands().attach("pause_recordings", body);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Command pause_recordings is not in the command table");
}

// A Status body that succeeds replies ok with JSON null as its value.
TEST_F(DispatcherTest, CommandWithoutValueAnswersNull) {
    ASSERT_TRUE(app.commands().attach("pause_recording", [](Invocation&) -> core::Status { return core::ok(); }));
    const auto outcome = call("pause_recording");
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.value.is_null());
}

struct ArgCase {
    const char* name;
    const char* args;         // JSON text of the argument object
    const char* expected;     // the value read, or the rejection text
    bool ok;
};

// Each ArgCase gets a fresh fixture, so every instance attaches stop_recording anew.
class RecordingArgsReading : public DispatcherTest, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(RecordingArgsReading, ObjectOrOneElementArray) {
    std::atomic<int> ran{0};
    // ran counts bodies that got past argument reading. VEL_TRY returns the read error early, so
    // rejected cases leave it at zero.
    ASSERT_TRUE(app.commands().attach("stop_recording", [&](Invocation& inv) -> core::Result<std::string> {
        auto args = VEL_TRY(inv.arg<SavePathArgs>("args"));
        ++ran;
        return args.save_path;
    }));
    const auto& c = GetParam();
    const auto outcome = call("stop_recording", Json::parse(c.args));
    ASSERT_TRUE(outcome.handled);
    EXPECT_EQ(outcome.ok, c.ok);
    // On success the value is the save_path read. On failure it is the full rejection text,
    // prefixed with the key and command names.
    EXPECT_EQ(outcome.value, Json(c.expected));
    EXPECT_EQ(ran.load(), c.ok ? 1 : 0);
}

// Accepted cases are an object with the field, a one-element array filling it by position, and
// extra keys, which are ignored. Rejected cases are a missing key, an array that is too short or
// too long, an object lacking the field, and a plain number. Each case name becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingArgsReading,
    ::testing::Values(
        ArgCase{"object", R"({"args":{"save_path":"/tmp/m"}})", "/tmp/m", true},
        ArgCase{"array", R"({"args":["/tmp/m"]})", "/tmp/m", true},
        ArgCase{"extra_keys", R"({"args":{"save_path":"/tmp/m","x":[1]},"other":null})", "/tmp/m", true},
        ArgCase{"empty_body", "{}",
                "invalid args `args` for command `stop_recording`: command stop_recording missing required key args",
                false},
        ArgCase{"empty_array", R"({"args":[]})",
                "invalid args `args` for command `stop_recording`: invalid length 0, expected struct RecordingArgs "
                "with 1 element",
                false},
        ArgCase{"two_elements", R"({"args":["/a","/b"]})",
                "invalid args `args` for command `stop_recording`: invalid length 2, expected fewer elements in array",
                false},
        ArgCase{"object_without_field", R"({"args":{"path":"/a"}})",
                "invalid args `args` for command `stop_recording`: missing field `save_path`", false},
        ArgCase{"wrong_type", R"({"args":42})",
                "invalid args `args` for command `stop_recording`: invalid type: integer `42`, expected struct "
                "RecordingArgs",
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, BytesPayloadHoldsNoKeys) {
    ASSERT_TRUE(app.commands().attach("get_meeting_folder_path", [](Invocation& inv) -> core::Result<std::string> {
        return VEL_TRY(inv.arg<std::string>("meetingId"));
    }));
    // The body is a byte vector rather than a JSON object, so any read by key fails with a text
    // saying a bytes payload was used.
    const auto outcome = call("get_meeting_folder_path", std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, "invalid args `meetingId` for command `get_meeting_folder_path`: command "
                             "get_meeting_folder_path expected a value for key meetingId but the IPC call used a bytes "
                             "payload");
}

// optional_arg reads a missing key and an explicit null alike as empty. A present value of the
// wrong type is still an error.
TEST_F(DispatcherTest, OptionalArgumentAbsentOrNullAlike) {
    ASSERT_TRUE(app.commands().attach("get_recording_meeting_name", [](Invocation& inv) -> core::Result<std::string> {
        auto folder = VEL_TRY(inv.optional_arg<std::string>("folderId"));
        return folder.value_or("<none>");
    }));
    EXPECT_EQ(call("get_recording_meeting_name").value, "<none>");
    EXPECT_EQ(call("get_recording_meeting_name", Json::parse(R"({"folderId":null})")).value, "<none>");
    EXPECT_EQ(call("get_recording_meeting_name", Json::parse(R"({"folderId":"f1"})")).value, "f1");
    const auto wrong = call("get_recording_meeting_name", Json::parse(R"({"folderId":7})"));
    EXPECT_EQ(wrong.value,
              "invalid args `folderId` for command `get_recording_meeting_name`: invalid type: integer `7`, expected a "
              "string");
}

// managed looks up shared state by type. Before manage registers it, the read fails with a text
// naming the parameter and the command. A second manage of the same type returns false.
TEST_F(DispatcherTest, StateNotManagedNamesTheParameterAndCommand) {
    ASSERT_TRUE(app.commands().attach("get_database_directory", [](Invocation& inv) -> core::Result<std::string> {
        VEL_TRY(inv.managed<AppStateStub>("state"));
        return std::string("found");
    }));
    EXPECT_EQ(call("get_database_directory").value,
              "state not managed for field `state` on command `get_database_directory`. You must call `.manage()` "
              "before using this command");
    EXPECT_TRUE(app.state().manage(std::make_shared<AppStateStub>()));
    EXPECT_FALSE(app.state().manage(std::make_shared<AppStateStub>()));
    EXPECT_EQ(call("get_database_directory").value, "found");
}

TEST_F(DispatcherTest, SynchronousBodyRunsBeforeDispatchReturns) {
    std::atomic<bool> ran{false};
    ASSERT_TRUE(app.commands().attach("is_recording_paused", [&](Invocation&) -> core::Result<bool> {
        ran = true;
        return false;
    }));
    // No callback is given; the test observes settlement through settled() instead.
    auto reply = std::make_shared<Reply>(nullptr);
    ASSERT_TRUE(app.dispatcher().dispatch({"is_recording_paused", Json::object(), "main", reply}));
    // Checked right after dispatch returns with no waiting, which shows the synchronous body ran
    // before dispatch returned.
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(reply->settled());
}

// A synchronous body that moves its work elsewhere answers from there; an
// error it returns after deferring still reaches the page.
TEST_F(DispatcherTest, DeferredSynchronousReplyIsAnsweredLater) {
    std::thread worker;
    ASSERT_TRUE(app.commands().attach("is_recording_paused", [&](Invocation& inv) -> core::Result<bool> {
        // Once defer_reply hands out the Reply, the body's return value no longer settles it. The
        // worker resolves it 20 ms later with "later", and that is the value the caller sees, not
        // true.
        auto reply = inv.defer_reply();
        worker = std::thread([reply] {
            std::this_thread::sleep_for(20ms);
            reply->resolve(Json("later"));
        });
        return true;
    }));
    ASSERT_TRUE(app.commands().attach("get_recording_state", [](Invocation& inv) -> core::Result<bool> {
        (void)inv.defer_reply();
        return core::fail("refused before any work");
    }));
    auto later = call("is_recording_paused");
    // Joined before worker goes out of scope, since destroying a joinable std::thread terminates
    // the process.
    worker.join();
    EXPECT_TRUE(later.ok);
    EXPECT_EQ(later.value, Json("later"));
    auto refused = call("get_recording_state");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, Json("refused before any work"));
}

TEST_F(DispatcherTest, SlowAsyncCallsAnswerInAnyOrderWhileASyncCallAnswers) {
    // The latch holds the first body until the other two have answered, which shows a blocked body
    // does not hold up other calls.
    std::latch release_first(1);
    ASSERT_TRUE(app.commands().attach("get_transcript_history", [&](Invocation&) -> core::Result<std::string> {
        release_first.wait();
        return std::string("first");
    }));
    ASSERT_TRUE(app.commands().attach("get_reconnection_status", [](Invocation&) -> core::Result<std::string> {
        return std::string("second");
    }));
    ASSERT_TRUE(app.commands().attach("get_recording_state", [](Invocation&) -> core::Result<std::string> {
        return std::string("sync");
    }));
    std::vector<std::string> order;
    std::mutex order_mutex;
    // Replies arrive on spawned threads, so each one appends under the mutex.
    const auto record = [&](bool, Json value) {
        std::lock_guard lock(order_mutex);
        order.push_back(value.get<std::string>());
    };
    ASSERT_TRUE(app.dispatcher().dispatch({"get_transcript_history", Json::object(), "main", std::make_shared<Reply>(record)}));
    ASSERT_TRUE(app.dispatcher().dispatch({"get_reconnection_status", Json::object(), "main", std::make_shared<Reply>(record)}));
    ASSERT_TRUE(app.dispatcher().dispatch({"get_recording_state", Json::object(), "main", std::make_shared<Reply>(record)}));
    // The second asynchronous call and the synchronous one answer while the first still waits.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(order_mutex);
            if (order.size() == 2) break;
        }
        // Polls up to 500 times at 10 ms, about five seconds, for the two unblocked replies.
        std::this_thread::sleep_for(10ms);
    }
    {
        std::lock_guard lock(order_mutex);
        ASSERT_EQ(order.size(), 2u);
        EXPECT_TRUE(std::find(order.begin(), order.end(), "first") == order.end());
    }
    // Releasing the latch lets the first body finish. Joining the spawner then waits for its reply
    // before the test checks that it came last.
    release_first.count_down();
    spawner.join();
    std::lock_guard lock(order_mutex);
    EXPECT_EQ(order.back(), "first");
}

TEST_F(DispatcherTest, ExceptionInABodyBecomesItsErrorText) {
    ASSERT_TRUE(app.commands().attach("reset_vad_state", [](Invocation&) -> core::Status {
        // The exception's what() text becomes the rejection value.
        throw std::runtime_error("boom");
    }));
    const auto outcome = call("reset_vad_state");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.value, "boom");
}

TEST_F(DispatcherTest, ReplySettlesOnce) {
    int settled = 0;
    // The first resolve returns true and runs the callback. The later reject returns false and
    // does not run it, so the count stays 1.
    Reply reply([&](bool, Json) { ++settled; });
    EXPECT_TRUE(reply.resolve(1));
    EXPECT_FALSE(reply.reject("late"));
    EXPECT_EQ(settled, 1);
}

}  // namespace
}  // namespace velmaris::framework

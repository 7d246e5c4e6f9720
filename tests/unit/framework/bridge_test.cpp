/*
 * Tests the Bridge, which takes JSON messages from a named window and answers each one through a
 * callback. Invoke messages run commands attached to the App, and "plugin:" facilities are checked
 * against the calling window's capabilities. Emit messages fan events out to windows and native
 * listeners. The fixture builds a headless App under a temp directory with three windows. Both App
 * and Bridge run tasks inline, so each answer has been delivered by the time `handle` returns.
 */
#include "framework/bridge.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/json_reader.hpp"
#include "framework/app.hpp"
#include "framework/headless/facilities.hpp"
#include "lib/app_config.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

using core::Json;
namespace fs = std::filesystem;

// Only names in this table can be attached. "table_only" is listed but given no body, so invoking
// it reports "not found", the same as an unknown name.
constexpr CommandName kCommands[] = {
    {"echo", CommandMode::Async},
    {"sync_add", CommandMode::Sync},
    {"fails", CommandMode::Async},
    {"table_only", CommandMode::Async},  // in the table, but no body
};

// Runs the task at once on the calling thread. The helpers below read the answer right after
// `handle` and rely on this.
void run_inline(std::function<void()> task) { task(); }

class BridgeTest : public ::testing::Test {
protected:
    testing::TempDir root;
    headless::HeadlessFacilities backend = headless::make_headless_facilities();
    // App data is rooted at root/data/app.velmaris.test, which the store and path tests below
    // expect.
    App app{AppOptions{shell::build_app_config(core::DeploymentSettings{}),
                       core::Paths::rooted_at(root.path(), "app.velmaris.test"), kCommands, run_inline},
            backend.facilities()};
    Bridge bridge{app, run_inline};

    // The windows must be connected to the event hub before emits can reach them. "stray" belongs
    // to no capability, so it gets no facility at all.
    void SetUp() override {
        ASSERT_TRUE(app.commands().attach("echo", [](Invocation& in) { return in.arg<Json>("value"); }));
        ASSERT_TRUE(app.commands().attach("sync_add", [](Invocation& in) -> core::Result<int> {
            // `VEL_TRY` returns early with the argument error. A missing "b" therefore yields the
            // "invalid args" message instead of a sum.
            return VEL_TRY(in.arg<int>("a")) + VEL_TRY(in.arg<int>("b"));
        }));
        ASSERT_TRUE(app.commands().attach(
            "fails", [](Invocation&) -> core::Status { return core::fail("Recording failed: no microphone"); }));
        app.windows().connect_events(app.events());
        for (const char* label : {"main", "dictation-pill", "stray"}) {
            WindowConfig window;
            window.label = label;
            ASSERT_TRUE(app.windows().create(window));
        }
    }

    // Wraps the command and arguments in an invoke message and returns whatever the bridge
    // answered.
    Json call(const std::string& label, const std::string& cmd, Json args = Json::object()) {
        Json answer;
        bridge.handle(label, Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", std::move(args)}},
                      [&](Json a) { answer = std::move(a); });
        return answer;
    }
    Json call_text(const std::string& label, std::string_view text) {
        Json answer;
        bridge.handle_text(label, text, [&](Json a) { answer = std::move(a); });
        return answer;
    }
    // Each text a fake window received is parsed back into JSON. A text that fails to parse would
    // make the dereference invalid.
    std::vector<Json> received(const std::string& label) {
        std::vector<Json> events;
        for (const auto& text : backend.windows->window(label)->received()) events.push_back(*core::parse_json(text));
        return events;
    }
    // The envelope of a successful answer.
    static Json value(Json v) { return Json{{"ok", true}, {"value", std::move(v)}}; }
    // The envelope of a failed answer.
    static Json error(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }
};

TEST_F(BridgeTest, CommandsAnswerValuesErrorsAndUnknownNames) {
    EXPECT_EQ(call("main", "echo", {{"value", {{"nested", {1, 2}}}}}), value({{"nested", {1, 2}}}));
    EXPECT_EQ(call("main", "sync_add", {{"a", 2}, {"b", 40}}), value(42));
    EXPECT_EQ(call("main", "fails"), error("Recording failed: no microphone"));
    EXPECT_EQ(call("main", "nope"), error("Command nope not found"));
    EXPECT_EQ(call("main", "table_only"), error("Command table_only not found"));
    // Arguments are read one by one, so the error names the first missing key, here "b".
    EXPECT_EQ(call("main", "sync_add", {{"a", 2}}),
              error("invalid args `b` for command `sync_add`: command sync_add missing required key b"));
    // Commands are open to every window of ours; only facilities are capability-checked.
    EXPECT_EQ(call("stray", "sync_add", {{"a", 1}, {"b", 1}}), value(2));
}

// Text that is not valid JSON, an unknown kind, or a command that is not a string each still gets
// an answer with `ok` false.
TEST_F(BridgeTest, MalformedMessagesAreAnsweredNotDropped) {
    EXPECT_EQ(call_text("main", "{oops").at("ok"), false);
    EXPECT_EQ(call_text("main", R"({"kind":"launch"})").at("ok"), false);
    EXPECT_EQ(call_text("main", R"({"kind":"invoke","cmd":7})").at("ok"), false);
    EXPECT_EQ(call_text("main", R"({"kind":"invoke","cmd":"sync_add","args":{"a":1,"b":2}})"), value(3));
    // Null args behave like an empty object, so the first required key is reported missing.
    EXPECT_EQ(call_text("main", R"({"kind":"invoke","cmd":"echo","args":null})"),
              error("invalid args `value` for command `echo`: command echo missing required key value"));
}

// A call counts as refused only when it fails with the exact capability message. A failure for
// another reason, such as the fs scope rejecting the path, still counts as allowed.
TEST_F(BridgeTest, FacilitiesFollowTheWindowsCapabilities) {
    struct Case {
        const char* window;
        const char* cmd;
        Json args;
        bool allowed;
    };
    const Case cases[] = {
        {"main", "plugin:app|version", Json::object(), true},
        {"dictation-pill", "plugin:app|version", Json::object(), true},
        {"stray", "plugin:app|version", Json::object(), false},  // in no capability: no facility at all
        {"main", "plugin:store|load", {{"path", "settings.json"}}, true},
        {"dictation-pill", "plugin:store|load", {{"path", "settings.json"}}, false},
        {"main", "plugin:clipboard-manager|write_text", {{"text", "x"}}, true},
        {"dictation-pill", "plugin:clipboard-manager|write_text", {{"text", "x"}}, false},
        {"main", "plugin:process|exit", {{"code", 0}}, true},
        {"dictation-pill", "plugin:process|exit", {{"code", 0}}, false},
        {"dictation-pill", "plugin:window|scale_factor", Json::object(), true},
        {"dictation-pill", "plugin:window|set_size", {{"width", 300}, {"height", 80}}, true},
        {"dictation-pill", "plugin:window|unminimize", {{"label", "main"}}, true},
        {"main", "plugin:window|set_size", {{"width", 300}, {"height", 80}}, false},
        {"main", "plugin:window|set_title", {{"title", "Velmaris"}}, true},
        {"dictation-pill", "plugin:window|set_title", {{"title", "x"}}, false},
        {"main", "plugin:fs|read_file", {{"path", "/nonexistent"}}, true},  // allowed, then refused by scope
        {"dictation-pill", "plugin:fs|read_file", {{"path", "/nonexistent"}}, false},
        {"stray", "plugin:event|emit", {{"event", "x"}}, false},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.window, c.cmd, c.args);
        const bool refused = answer.at("ok") == false &&
                             answer.at("error") == fmt::format("{} not allowed for window `{}`", c.cmd, c.window);
        EXPECT_EQ(!refused, c.allowed) << c.window << " " << c.cmd << " -> " << core::to_compact_text(answer);
    }
    // An operation missing from the store facility answers "not found", not a capability refusal.
    EXPECT_EQ(call("main", "plugin:store|rename"), error("Command plugin:store|rename not found"));
}

// A "label" naming another window needs a capability that grants that operation on that window.
// The overlay may show, focus, unminimize or read the main window, but may not move, resize, drag
// or retitle it. Every refusal names the target window and the caller.
TEST_F(BridgeTest, WindowChangesActOnTheCallersOwnWindowUnlessItsCapabilityNamesAnother) {
    struct Case {
        const char* window;
        const char* op;
        Json args;
        bool allowed;
    };
    const Case cases[] = {
        {"dictation-pill", "set_position", {{"x", 1}, {"y", 2}}, true},
        {"dictation-pill", "set_position", {{"label", "main"}, {"x", 1}, {"y", 2}}, false},
        {"dictation-pill", "set_size", {{"label", "main"}, {"width", 1}, {"height", 1}}, false},
        {"dictation-pill", "start_dragging", {{"label", "main"}}, false},
        {"main", "set_title", {{"label", "dictation-pill"}, {"title", "x"}}, false},
        // The overlays bring the main window forward (their error actions do).
        {"dictation-pill", "show", {{"label", "main"}}, true},
        {"dictation-pill", "set_focus", {{"label", "main"}}, true},
        {"dictation-pill", "unminimize", {{"label", "main"}}, true},
        {"dictation-pill", "show", {{"label", "stray"}}, false},
        // Reading another window changes nothing.
        {"dictation-pill", "inner_size", {{"label", "main"}}, true},
    };
    for (const auto& c : cases) {
        const std::string cmd = fmt::format("plugin:window|{}", c.op);
        const auto answer = call(c.window, cmd, c.args);
        EXPECT_EQ(answer.at("ok").get<bool>(), c.allowed) << c.window << " " << cmd << " -> " << core::to_compact_text(answer);
        if (!c.allowed) {
            EXPECT_EQ(answer.at("error"), fmt::format("{} not allowed on window `{}` for window `{}`", cmd,
                                                      c.args.at("label").get<std::string>(), c.window));
        }
    }
    // A refused change never reached the window.
    for (const auto& entry : backend.windows->window("main")->calls())
        EXPECT_TRUE(entry != "set_position" && entry != "set_size" && entry != "start_dragging") << entry;
}

// A null target broadcasts to every window and to native listeners. A named target reaches only
// that window, and native listeners still get it. So main has one event, dictation-pill has two,
// and the listener has both.
TEST_F(BridgeTest, EmitReachesEveryWindowOrOnlyTheTarget) {
    std::vector<Event> native;
    app.events().listen("ping", [&](const Event& e) { native.push_back(e); });
    Json answer;
    bridge.handle("main", Json{{"kind", "emit"}, {"event", "ping"}, {"payload", {{"n", 1}}}, {"target", nullptr}},
                  [&](Json a) { answer = std::move(a); });
    EXPECT_EQ(answer, value(nullptr));
    bridge.handle("main",
                  Json{{"kind", "emit"}, {"event", "ping"}, {"payload", {{"n", 2}}}, {"target", "dictation-pill"}},
                  [&](Json a) { answer = std::move(a); });
    EXPECT_EQ(answer, value(nullptr));
    ASSERT_EQ(received("main").size(), 1u);
    ASSERT_EQ(received("dictation-pill").size(), 2u);
    EXPECT_EQ(received("dictation-pill")[1].at("payload"), (Json{{"n", 2}}));
    EXPECT_EQ(received("dictation-pill")[1].at("event"), "ping");
    EXPECT_EQ(native.size(), 2u);
    // A window without the event facility cannot emit.
    bridge.handle("stray", Json{{"kind", "emit"}, {"event", "ping"}, {"payload", nullptr}},
                  [&](Json a) { answer = a; });
    EXPECT_EQ(answer.at("ok"), false);
}

TEST_F(BridgeTest, StoreRoundTripSharedWithTheCoreAndAnnouncedToStoreWindowsOnly) {
    const auto rid = call("main", "plugin:store|load", {{"path", "auth.json"}, {"autoSave", true}}).at("value");
    ASSERT_TRUE(rid.is_number());
    EXPECT_EQ(call("main", "plugin:store|set", {{"rid", rid}, {"key", "accessToken"}, {"value", "secret-token"}}),
              value(nullptr));
    // The core reads the same store object.
    auto store = *StoreManager::of(app)->load("auth.json");
    EXPECT_EQ(store->get("accessToken"), Json("secret-token"));
    EXPECT_EQ(call("main", "plugin:store|get", {{"rid", rid}, {"key", "accessToken"}}),
              value({{"exists", true}, {"value", "secret-token"}}));
    EXPECT_EQ(call("main", "plugin:store|has", {{"rid", rid}, {"key", "user"}}), value(false));
    EXPECT_EQ(call("main", "plugin:store|get", {{"rid", rid}, {"key", "user"}}),
              value({{"exists", false}, {"value", nullptr}}));
    EXPECT_EQ(call("main", "plugin:store|delete", {{"rid", rid}, {"key", "accessToken"}}), value(true));
    // The rid is checked against the open stores, so an unknown id fails.
    EXPECT_EQ(call("main", "plugin:store|save", {{"rid", 999}}), error("Store 999 is not open"));

    const auto events = received("main");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at("event"), "store://change");
    EXPECT_EQ(events[0].at("payload"),
              (Json{{"resourceId", rid}, {"key", "accessToken"}, {"exists", true}, {"value", "secret-token"}}));
    // The delete is announced with `exists` false.
    EXPECT_EQ(events[1].at("payload").at("exists"), false);
    // Tokens never travel to the overlay windows.
    EXPECT_TRUE(received("dictation-pill").empty());
    const auto file = root / "data" / "app.velmaris.test" / "auth.json";
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// File contents are returned in base64; for example, "abc" comes back as "YWJj".
TEST_F(BridgeTest, FileReadsStayInsideTheScope) {
    const auto home = root / "home";
    testing::write_file(home / "Pictures" / "timetable.png", std::string("\x89PNG\r\n", 6));
    testing::write_file(home / ".ssh" / "id_ed25519", "secret");
    testing::write_file(root / "tmp" / "dropped.png", "abc");
    EXPECT_EQ(call("main", "plugin:fs|read_file", {{"path", (home / "Pictures" / "timetable.png").string()}}),
              value("iVBORw0K"));
    // The path is checked as a whole, so the ".." climbs out of Documents into .ssh and the read
    // is refused. The message quotes the path as it was given.
    const auto ssh = (home / "Documents" / ".." / ".ssh" / "id_ed25519").string();
    EXPECT_EQ(call("main", "plugin:fs|read_file", {{"path", ssh}}), error("forbidden path: " + ssh));
    const auto dropped = (root / "tmp" / "dropped.png").string();
    // A file outside the scope is refused until it is allowed, for that window only, as a dropped
    // file.
    EXPECT_EQ(call("main", "plugin:fs|read_file", {{"path", dropped}}).at("ok"), false);
    bridge.allow_dropped_file("main", dropped);
    EXPECT_EQ(call("main", "plugin:fs|read_file", {{"path", dropped}}), value("YWJj"));
}

TEST_F(BridgeTest, WindowAppPathAndProcessOperations) {
    EXPECT_EQ(call("main", "plugin:app|version"), value("1.5.19"));
    // The directory name is resolved against the paths the App was built with.
    EXPECT_EQ(call("main", "plugin:path|resolve_directory", {{"directory", "AppData"}}),
              value((root / "data" / "app.velmaris.test").string()));
    EXPECT_EQ(call("main", "plugin:path|resolve_directory", {{"directory", "Nowhere"}}).at("ok"), false);
    // The list is in label order, not in the order the windows were created.
    EXPECT_EQ(call("main", "plugin:window|get_all_windows"), value({"dictation-pill", "main", "stray"}));
    EXPECT_EQ(call("dictation-pill", "plugin:window|set_position", {{"x", 10}, {"y", 20}}), value(nullptr));
    // An unknown label fails with a lookup error, not a capability refusal.
    EXPECT_EQ(call("dictation-pill", "plugin:window|inner_size", {{"label", "nowhere"}}), error("Window nowhere not found"));
    EXPECT_EQ(call("dictation-pill", "plugin:window|unminimize", {{"label", "main"}}), value(nullptr));
    // The allowed unminimize reached the main window, as the last call it recorded.
    EXPECT_EQ(backend.windows->window("main")->calls().back(), "unminimize");
    EXPECT_EQ(call("main", "plugin:clipboard-manager|write_text", {{"text", "copied"}}), value(nullptr));
    // The write went to the App's own clipboard, which the test reads back.
    EXPECT_EQ(*app.clipboard().read_text(), "copied");
}

}  // namespace
}  // namespace velmaris::framework

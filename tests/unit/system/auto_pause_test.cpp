// The auto-pause settings and the paused state through the commands.
#include "../api/api_fixture.hpp"
#include "support/log_capture.hpp"

namespace velmaris::system {
namespace {
using core::Json;

// Adds a direct read of user_preferences so tests can compare the raw stored row with what the
// commands return.
class AutoPause : public api::testing::ApiTest {
protected:
    // Reads the row as it is, without the normalising the get command does, and gives nullopt when
    // there is no row.
    std::optional<std::string> stored(const std::string& key) {
        auto row = pool().fetch_optional("SELECT value FROM user_preferences WHERE key = ?", key);
        if (!row || !*row) return std::nullopt;
        return *(*row)->get<std::string>("value");
    }
};

// With nothing stored, get returns the defaults. Missing fields take defaults and unknown fields
// such as "other" are dropped. Each timeout is held to 1..99, and paused_timeout_minutes is raised
// to at least timeout_minutes: 10 and 5 become 10 and 10, and 150 and 120 become 99 and 99.
TEST_F(AutoPause, SettingsAreNormalisedWhenStoredAndWhenRead) {
    EXPECT_EQ(core::to_compact_text(ok("get_auto_pause_settings")),
              R"({"enabled":false,"timeout_minutes":3,"paused_timeout_minutes":30,"use_app_heuristic":false})");
    struct Case {
        Json input;
        const char* stored;
    };
    for (const auto& c : {
             Case{Json::object(), R"({"enabled":false,"timeout_minutes":3,"paused_timeout_minutes":30,"use_app_heuristic":false})"},
             Case{Json{{"timeout_minutes", 0}, {"paused_timeout_minutes", 0}},
                  R"({"enabled":false,"timeout_minutes":1,"paused_timeout_minutes":1,"use_app_heuristic":false})"},
             Case{Json{{"timeout_minutes", 150}, {"paused_timeout_minutes", 120}, {"enabled", true}},
                  R"({"enabled":true,"timeout_minutes":99,"paused_timeout_minutes":99,"use_app_heuristic":false})"},
             Case{Json{{"timeout_minutes", 10}, {"paused_timeout_minutes", 5}, {"use_app_heuristic", true}, {"other", 1}},
                  R"({"enabled":false,"timeout_minutes":10,"paused_timeout_minutes":10,"use_app_heuristic":true})"},
         }) {
        // A new capture for each case, so the log check applies to that case's set.
        velmaris::testing::LogCapture logs;
        // The set command answers null; the stored row must already hold the normalised form.
        EXPECT_EQ(ok("set_auto_pause_settings", Json{{"settings", c.input}}), nullptr);
        EXPECT_EQ(stored("auto_pause_settings"), c.stored);
        EXPECT_EQ(core::to_compact_text(ok("get_auto_pause_settings")), c.stored);
        EXPECT_TRUE(logs.contains("Setting auto-pause settings: AutoPauseSettings { enabled: "));
    }
    // Written by an older version outside the limits: read back normalised, the row untouched.
    run("UPDATE user_preferences SET value = ? WHERE key = 'auto_pause_settings'",
        std::string(R"({"enabled":true,"timeout_minutes":500,"paused_timeout_minutes":2})"));
    // Reading a stored 500 gives 99, the paused 2 is raised to that 99, and the missing
    // use_app_heuristic reads as false.
    EXPECT_EQ(core::to_compact_text(ok("get_auto_pause_settings")),
              R"({"enabled":true,"timeout_minutes":99,"paused_timeout_minutes":99,"use_app_heuristic":false})");
    // Normalising on read does not rewrite the row.
    EXPECT_EQ(stored("auto_pause_settings"), R"({"enabled":true,"timeout_minutes":500,"paused_timeout_minutes":2})");
}

// A string, a float, a negative number, a value beyond the 32-bit range and an integer given for a
// bool are each refused while the arguments are read.
TEST_F(AutoPause, WrongTypesAreRefused) {
    for (const auto& bad : {Json{{"timeout_minutes", "3"}}, Json{{"timeout_minutes", 1.5}},
                            Json{{"timeout_minutes", -1}}, Json{{"paused_timeout_minutes", 5000000000LL}},
                            Json{{"enabled", 1}}}) {
        EXPECT_TRUE(error("set_auto_pause_settings", Json{{"settings", bad}})
                        .starts_with("invalid args `settings` for command `set_auto_pause_settings`: "))
            << bad.dump();
    }
    // No refused call wrote a row.
    EXPECT_EQ(stored("auto_pause_settings"), std::nullopt);
    run("INSERT INTO user_preferences (key, value) VALUES ('auto_pause_settings', 'not json')");
    // A stored row that is not JSON makes get fail instead of falling back to the defaults.
    EXPECT_TRUE(error("get_auto_pause_settings").starts_with("Failed to deserialize auto_pause_settings: "));
}

TEST_F(AutoPause, PausedStateIsStoredClearedAndReadStrictly) {
    EXPECT_EQ(ok("get_paused_state"), nullptr);
    velmaris::testing::LogCapture logs;
    // A null pausedState clears the stored state, and succeeds even when nothing is stored.
    EXPECT_EQ(ok("set_paused_state", Json{{"pausedState", nullptr}}), nullptr);  // nothing stored: fine
    EXPECT_TRUE(logs.contains("set_paused_state called with: None"));
    EXPECT_TRUE(logs.contains("Clearing paused state"));

    // A negative paused_at is accepted, unlike the negative timeout refused above.
    ok("set_paused_state", Json{{"pausedState", Json{{"meeting_id", "m-1"}, {"paused_at", -5}}}});
    EXPECT_TRUE(logs.contains("Setting paused state for meeting m-1 at -5"));
    EXPECT_EQ(stored("auto_pause_paused_state"), R"({"meeting_id":"m-1","paused_at":-5})");
    EXPECT_EQ(core::to_compact_text(ok("get_paused_state")), R"({"meeting_id":"m-1","paused_at":-5})");
    EXPECT_TRUE(logs.contains(R"(get_paused_state returning: Ok(Some(PausedState { meeting_id: "m-1", paused_at: -5 })))"));

    // A float or string paused_at, or none at all, is refused.
    for (const auto& bad : {Json{{"meeting_id", "m"}, {"paused_at", 1.5}}, Json{{"meeting_id", "m"}, {"paused_at", "123"}},
                            Json{{"meeting_id", "m"}}}) {
        EXPECT_TRUE(error("set_paused_state", Json{{"pausedState", bad}})
                        .starts_with("invalid args `pausedState` for command `set_paused_state`: "));
    }
    // The refused calls left the earlier state as it was.
    EXPECT_EQ(stored("auto_pause_paused_state"), R"({"meeting_id":"m-1","paused_at":-5})");

    ok("set_paused_state");  // absent clears too
    EXPECT_EQ(ok("get_paused_state"), nullptr);

    // Set accepts null to clear, but a stored JSON null is an error on read, not an empty state.
    run("INSERT INTO user_preferences (key, value) VALUES ('auto_pause_paused_state', 'null')");
    EXPECT_TRUE(error("get_paused_state").starts_with("Failed to deserialize auto_pause_paused_state: "));
    run("UPDATE user_preferences SET value = ? WHERE key = 'auto_pause_paused_state'",
        std::string(R"({"meeting_id":"a","meeting_id":"b","paused_at":1})"));
    // A stored object naming the same field twice is refused on read.
    EXPECT_TRUE(error("get_paused_state").find("duplicate field `meeting_id`") != std::string::npos);
}

}  // namespace
}  // namespace velmaris::system

// The cleaning configuration through its two commands on a migrated
// database file: defaults, round trips, tolerated rows and refused input.
#include <gtest/gtest.h>

#include "state.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"

namespace velmaris::transcript_cleaning {
namespace {

using core::Json;

// Fixture that runs the cleaning commands through a headless app and reads the same database
// directly through SqlProbe, which queries the pool returned by the pool() override.
class CleaningConfigTest : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    CleaningConfigTest() {
        // The app state wraps the manager of this same migrated database, so what a command writes
        // is what the SQL checks read.
        h.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()}));
    }
    const database::sql::Pool& pool() const override { return db_.pool(); }

    velmaris::testing::HeadlessApp::Reply call(const std::string& name, Json args = Json::object()) {
        return h.invoke(name, std::move(args));
    }
    Json get() {
        auto reply = call("api_get_cleaning_config");
        // A failed read is recorded here, but the reply value is still returned, so the caller's
        // comparison fails as well.
        EXPECT_TRUE(reply.ok) << reply.value.dump();
        return reply.value;
    }
    // Baseline payload; update() overwrites only the keys given, so each test states just what
    // differs. The dictionary repeats an entry, and the round trip below keeps the repeat.
    static Json config(Json changes = Json::object()) {
        Json value = {{"enabled", false},      {"model_name", "phi3"},  {"batch_size", 8},
                      {"batch_timeout_seconds", 30}, {"dictionary", {"Kubernetes", "Velmaris", "Kubernetes"}},
                      {"context_prompt", "Weekly engineering sync"}};
        value.update(changes);
        return value;
    }
    bool save(Json value) { return call("api_save_cleaning_config", {{"configData", std::move(value)}}).ok; }

    // Declared before h, so the database is built first and destroyed last.
    velmaris::testing::MigratedDatabase db_;
    velmaris::testing::HeadlessApp h;
};

TEST_F(CleaningConfigTest, AFreshDatabaseAnswersTheDefaultsAndStaysEmpty) {
    velmaris::testing::LogCapture log;
    EXPECT_EQ(get().dump(), R"({"enabled":true,"model_name":"qwen2.5:3b","batch_size":5,"batch_timeout_seconds":15,)"
                            R"("dictionary":[],"context_prompt":""})");
    EXPECT_TRUE(log.contains("No cleaning config found, using default model 'qwen2.5:3b'"));
    EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM cleaning_config"), "0");
}

// A second save with an empty model and zero or negative numbers shows that only the empty name is
// replaced by the default. That save rewrites the one row, keeping created_at and changing
// updated_at.
TEST_F(CleaningConfigTest, SavedValuesComeBackUnchangedExceptAnEmptyModel) {
    ASSERT_TRUE(save(config()));
    EXPECT_EQ(get(), config());
    const auto created = text("SELECT created_at FROM cleaning_config WHERE id = '1'");
    // A fixed old stamp, so any change made by the next save is visible.
    run("UPDATE cleaning_config SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");
    ASSERT_TRUE(save(config({{"model_name", ""}, {"batch_size", 0}, {"batch_timeout_seconds", -1}})));
    EXPECT_EQ(get(), config({{"model_name", "qwen2.5:3b"}, {"batch_size", 0}, {"batch_timeout_seconds", -1}}));
    EXPECT_EQ(text("SELECT created_at FROM cleaning_config"), "2020-01-01 00:00:00");
    EXPECT_NE(text("SELECT updated_at FROM cleaning_config"), "2020-01-01 00:00:00");
    EXPECT_TRUE(created.has_value());
    // A name made only of blanks is not treated as empty, and a negative batch size is stored as
    // given.
    ASSERT_TRUE(save(config({{"model_name", "   "}, {"batch_size", -3}})));
    EXPECT_EQ(get()["model_name"], "   ");
    EXPECT_EQ(get()["batch_size"], -3);
}

TEST_F(CleaningConfigTest, AStoredDictionaryThatIsNotAListOfStringsLoadsEmpty) {
    ASSERT_TRUE(save(config()));
    velmaris::testing::LogCapture log;
    // Text that is not JSON, an object, a list holding a number, and a list followed by stray text
    // all read as an empty list, and none of them logs a transcript_cleaning line.
    for (const char* stored : {"none", R"({"a":"b"})", R"(["a", 1])", R"(["a"] x)"}) {
        run("UPDATE cleaning_config SET dictionary_json = ?", std::string(stored));
        EXPECT_EQ(get()["dictionary"], Json::array()) << stored;
    }
    EXPECT_EQ(log.messages_of("transcript_cleaning").size(), 0U);
}

TEST_F(CleaningConfigTest, RefusesIncompleteOrOutOfRangeInputBeforeWriting) {
    Json without_prompt = config();
    without_prompt.erase("context_prompt");
    // 2147483648 is one past the largest 32-bit signed value. Together with the missing field, the
    // fraction and the numeric dictionary entry, it is refused before any row exists.
    for (const Json& bad : {without_prompt, config({{"batch_size", 2147483648LL}}), config({{"batch_size", 2.5}}),
                            config({{"dictionary", Json::array({"a", 1})}})}) {
        EXPECT_FALSE(save(bad)) << bad.dump();
    }
    EXPECT_EQ(text("SELECT CAST(COUNT(*) AS TEXT) FROM cleaning_config"), "0");
    // An unknown extra key does not make the save fail.
    EXPECT_TRUE(save(config({{"extra", true}})));
}

// With the table dropped, the reply carries only the database's text, which names the table, while
// the log adds the "Failed to ..." prefix; save fails the same way.
TEST_F(CleaningConfigTest, ADatabaseErrorAnswersTheBareText) {
    run("DROP TABLE cleaning_config");
    velmaris::testing::LogCapture log;
    auto reply = call("api_get_cleaning_config");
    ASSERT_FALSE(reply.ok);
    const std::string message = reply.value.get<std::string>();
    EXPECT_EQ(message.find("Failed to"), std::string::npos);
    EXPECT_NE(message.find("cleaning_config"), std::string::npos);
    EXPECT_TRUE(log.contains("Failed to fetch cleaning config: "));
    EXPECT_FALSE(save(config()));
    EXPECT_TRUE(log.contains("Failed to save cleaning config: "));
}

}  // namespace
}  // namespace velmaris::transcript_cleaning

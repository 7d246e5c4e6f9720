/*
 * Tests for the user-preferences repository: a key/value store of text with typed accessors on
 * top. get, set and remove work on single keys. The translation flag is stored as the words "true"
 * and "false". Auto-pause settings are stored as JSON and clamped into range both when read and
 * when written. The paused state is a meeting id with an integer time, removed by clearing. Parse
 * errors name the preference key and leave the stored text as it is.
 */
#include "database/repositories/user_preferences.hpp"

#include <gtest/gtest.h>

#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using Prefs = UserPreferencesRepository;
using records::AutoPauseSettings;

class UserPreferencesTest : public RepositoryTest {
protected:
    // A fatal assertion in a helper returns only from the helper, so a failed store is recorded
    // but the calling test runs on.
    void store(std::string_view key, std::string_view value) const { ASSERT_TRUE(Prefs::set(pool(), key, value)); }
};

TEST_F(UserPreferencesTest, GetSetAndRemoveOneKey) {
    EXPECT_EQ(Prefs::get(pool(), "language_preference"), std::nullopt);
    // An empty value is stored and read back as an empty string, distinct from an absent key.
    store("language_preference", "");
    EXPECT_EQ(Prefs::get(pool(), "language_preference"), "");

    run("UPDATE user_preferences SET created_at = '2020-01-01 00:00:00', updated_at = '2020-01-01 00:00:00'");
    store("language_preference", "de");
    EXPECT_EQ(Prefs::get(pool(), "language_preference"), "de");
    // Setting an existing key updates its one row in place, keeping created_at and refreshing
    // updated_at.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM user_preferences"), 1);
    EXPECT_EQ(text("SELECT created_at FROM user_preferences"), "2020-01-01 00:00:00");
    EXPECT_NE(text("SELECT updated_at FROM user_preferences"), "2020-01-01 00:00:00");

    EXPECT_TRUE(Prefs::remove(pool(), "language_preference"));
    // Removing a key that is already gone still succeeds.
    EXPECT_TRUE(Prefs::remove(pool(), "language_preference"));
    EXPECT_EQ(Prefs::get(pool(), "language_preference"), std::nullopt);
}

TEST_F(UserPreferencesTest, TranslationLayerIsOnOnlyForTheExactWord) {
    EXPECT_FALSE(Prefs::get_translation_layer_enabled(pool()));
    // Only the exact text "true" turns the layer on; case variants, digits, "yes" and a leading
    // space all read as off.
    for (const char* off : {"True", "1", "yes", " true", "false"}) {
        store(kTranslationLayerEnabledKey, off);
        EXPECT_FALSE(Prefs::get_translation_layer_enabled(pool())) << off;
    }
    ASSERT_TRUE(Prefs::set_translation_layer_enabled(pool(), true));
    EXPECT_EQ(Prefs::get(pool(), kTranslationLayerEnabledKey), "true");
    EXPECT_TRUE(Prefs::get_translation_layer_enabled(pool()));
    ASSERT_TRUE(Prefs::set_translation_layer_enabled(pool(), false));
    EXPECT_EQ(Prefs::get(pool(), kTranslationLayerEnabledKey), "false");
}

TEST_F(UserPreferencesTest, AutoPauseSettingsAreSanitisedOnBothSides) {
    // With nothing stored, the settings read as the defaults: off, 3-minute timeout, 30-minute
    // paused timeout, no app heuristic.
    auto defaults = Prefs::get_auto_pause_settings(pool());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(core::record::to_text(*defaults),
              R"({"enabled":false,"timeout_minutes":3,"paused_timeout_minutes":30,"use_app_heuristic":false})");

    struct Case {
        std::string stored;
        std::uint32_t timeout, paused;
        bool enabled;
    };
    // Reads clamp the timeout to at least 1 and the paused timeout to at most 99, and raise the
    // paused timeout to the timeout (20 with 5 gives 20). Missing fields take defaults, an array
    // is read by position, extra fields are ignored and surrounding whitespace is allowed.
    const Case cases[] = {
        {R"({"timeout_minutes":0,"paused_timeout_minutes":500})", 1, 99, false},
        {R"({"timeout_minutes":20,"paused_timeout_minutes":5})", 20, 20, false},
        {R"({})", 3, 30, false},
        {R"([true,10])", 10, 30, true},
        {R"( {"enabled":true,"extra":1} )", 3, 30, true},
    };
    for (const auto& c : cases) {
        store(kAutoPauseSettingsKey, c.stored);
        auto read = Prefs::get_auto_pause_settings(pool());
        ASSERT_TRUE(read) << c.stored << ": " << read.error().message;
        EXPECT_EQ(read->timeout_minutes, c.timeout) << c.stored;
        EXPECT_EQ(read->paused_timeout_minutes, c.paused) << c.stored;
        EXPECT_EQ(read->enabled, c.enabled) << c.stored;
    }

    // Writes are clamped too: a timeout of 120 becomes 99, and the paused timeout of 7 is raised
    // to that 99.
    ASSERT_TRUE(Prefs::set_auto_pause_settings(pool(), AutoPauseSettings{true, 120, 7, true}));
    EXPECT_EQ(Prefs::get(pool(), kAutoPauseSettingsKey),
              R"({"enabled":true,"timeout_minutes":99,"paused_timeout_minutes":99,"use_app_heuristic":true})");
}

TEST_F(UserPreferencesTest, UnreadableStoredRecordsAreReportedWithTheirKey) {
    // A five-element array cannot be read as the settings, so the read fails instead of falling
    // back to defaults.
    store(kAutoPauseSettingsKey, "[true,1,2,false,5]");
    auto settings = Prefs::get_auto_pause_settings(pool());
    ASSERT_FALSE(settings);
    EXPECT_TRUE(settings.error().message.starts_with("Failed to deserialize auto_pause_settings: "))
        << settings.error().message;
    EXPECT_EQ(Prefs::get(pool(), kAutoPauseSettingsKey), "[true,1,2,false,5]");  // not repaired

    // A missing paused_at, a fractional paused_at or a one-element array each make the paused
    // state unreadable.
    for (const char* stored : {R"({"meeting_id":"m1"})", R"({"meeting_id":"m1","paused_at":1.5})", R"(["m1"])"}) {
        store(kAutoPausePausedStateKey, stored);
        auto state = Prefs::get_paused_state(pool());
        ASSERT_FALSE(state) << stored;
        EXPECT_TRUE(state.error().message.starts_with("Failed to deserialize auto_pause_paused_state: "));
    }
    store(kAutoPausePausedStateKey, R"({"meeting_id":"m1","paused_at":1.5})");
    // The full message adds the parser's reason and position after the key prefix.
    EXPECT_EQ(Prefs::get_paused_state(pool()).error().message,
              "Failed to deserialize auto_pause_paused_state: invalid type: floating point `1.5`, expected i64 at "
              "line 1 column 34");
}

TEST_F(UserPreferencesTest, PausedStateRoundTripAndClear) {
    EXPECT_EQ(Prefs::get_paused_state(pool()), std::nullopt);
    // The array form lists meeting_id then paused_at, and paused_at is a 64-bit integer.
    store(kAutoPausePausedStateKey, R"(["m1", 1700000000000])");
    auto state = Prefs::get_paused_state(pool());
    ASSERT_TRUE(state && *state);
    EXPECT_EQ((*state)->meeting_id, "m1");
    EXPECT_EQ((*state)->paused_at, 1700000000000);

    store(kAutoPausePausedStateKey, R"({"meeting_id":"m2","paused_at":5,"extra":true})");
    state = Prefs::get_paused_state(pool());
    ASSERT_TRUE(state && *state);
    // Writing the state back always uses the object form and drops the unknown field that was
    // read.
    ASSERT_TRUE(Prefs::set_paused_state(pool(), **state));
    EXPECT_EQ(Prefs::get(pool(), kAutoPausePausedStateKey), R"({"meeting_id":"m2","paused_at":5})");

    ASSERT_TRUE(Prefs::clear_paused_state(pool()));
    EXPECT_EQ(Prefs::get_paused_state(pool()), std::nullopt);
}

}  // namespace
}  // namespace velmaris::database::repositories

// The stored dictation preferences and the service's frames, read by their rules.
#include <gtest/gtest.h>

#include "database/repositories/user_preferences.hpp"
#include "dictation/prefs.hpp"
#include "dictation/protocol.hpp"
#include "support/migrated_database.hpp"

namespace velmaris::testing {
namespace {
using database::repositories::UserPreferencesRepository;
using namespace velmaris::dictation;
using records::ActivationMode;
using records::DictationSettings;

// The exact text `core::record::to_text` gives for default `DictationSettings`. Refused cases
// compare the whole read against it, so key order, spacing and the default exclusion list must all
// match character for character.
constexpr const char* kDefaultsText =
    R"({"hotkey":"F9","mode":"toggle","language":"en","mic_device":null,"screen_context_enabled":false,)"
    R"("screen_context_exclusions":["1Password","Keychain Access"]})";

// Each case writes raw text under the settings key and reads it back. A case with a hotkey must be
// accepted: missing keys such as in `{}` take their defaults, unknown keys like "extra" are
// ignored, and an array is read by position. A case without a hotkey must fall back entirely to
// the defaults. That covers a mode object with a non-null value, case-sensitive "Toggle", a
// duplicate key, a number hotkey, trailing text and an array with one element too many.
TEST(DictationPrefs, StoredSettingsReadByTheirRules) {
    MigratedDatabase db;
    struct Case {
        const char* stored;
        std::optional<std::string> hotkey;  // none: the defaults
        // Defaults to Toggle, so only the push-to-talk cases need to name a mode.
        ActivationMode mode = ActivationMode::Toggle;
    };
    const std::vector<Case> cases{
        {"{}", "F9"},
        {R"({"mode":"push_to_talk"})", "F9", ActivationMode::PushToTalk},
        {R"({"mode":{"push_to_talk":null},"hotkey":"F8"})", "F8", ActivationMode::PushToTalk},
        {R"({"mode":{"push_to_talk":1},"hotkey":"F8"})", std::nullopt},
        {R"({"language":"de","hotkey":"F7","extra":[1,2]})", "F7"},
        {R"(["F6","push_to_talk"])", "F6", ActivationMode::PushToTalk},
        {R"({"mode":"Toggle","hotkey":"F5"})", std::nullopt},
        {R"({"hotkey":"F4","hotkey":"F3"})", std::nullopt},
        {R"({"hotkey":5})", std::nullopt},
        {R"({"hotkey":"F2"} trailing)", std::nullopt},
        {R"(["F1","toggle","en",null,false,[],"surplus"])", std::nullopt},
    };
    // One database serves every case. Each `set` overwrites the previous value under the same key,
    // so no case sees an earlier one's text.
    for (const auto& c : cases) {
        ASSERT_TRUE(UserPreferencesRepository::set(db.pool(), prefs::kSettingsKey, c.stored));
        const auto read = prefs::load_settings(db.pool());
        if (!c.hotkey) {
            // The full record is compared, not just the hotkey, so a partly read value still fails
            // the case.
            EXPECT_EQ(core::record::to_text(read), kDefaultsText) << c.stored;
            continue;
        }
        // `<< c.stored` prints the stored text, so a failure names its case.
        EXPECT_EQ(read.hotkey, *c.hotkey) << c.stored;
        EXPECT_EQ(read.mode, c.mode) << c.stored;
    }
}

// Empty values are kept as given: an empty `mic_device` stays an empty string rather than null,
// and an empty exclusion list is not refilled with the defaults. Saving default settings then
// writes exactly `kDefaultsText` again.
TEST(DictationPrefs, EmptyValuesStayEmptyAndDefaultsWriteBackExactly) {
    MigratedDatabase db;
    EXPECT_EQ(core::record::to_text(prefs::load_settings(db.pool())), kDefaultsText);
    ASSERT_TRUE(UserPreferencesRepository::set(db.pool(), prefs::kSettingsKey,
                                               R"({"mic_device":"","screen_context_exclusions":[]})"));
    const auto read = prefs::load_settings(db.pool());
    EXPECT_EQ(read.mic_device, std::optional<std::string>(""));
    EXPECT_TRUE(read.screen_context_exclusions.empty());
    ASSERT_TRUE(prefs::save_settings(db.pool(), DictationSettings{}));
    // The first `*` unwraps the repository result and the second the stored optional text.
    EXPECT_EQ(**UserPreferencesRepository::get(db.pool(), prefs::kSettingsKey), kDefaultsText);
}

// A position needs both `x` and `y` as numbers. A missing `y`, a null `x` or a string `x` each
// read as no position. Integers are accepted and come back as doubles. The enabled flag counts
// only the exact text "true".
TEST(DictationPrefs, WidgetPositionAndFlags) {
    MigratedDatabase db;
    EXPECT_FALSE(prefs::load_widget_position(db.pool()));
    for (const char* refused : {R"({"x":1})", R"({"x":null,"y":2})", R"({"x":"1","y":2})"}) {
        ASSERT_TRUE(UserPreferencesRepository::set(db.pool(), prefs::kWidgetPositionKey, refused));
        EXPECT_FALSE(prefs::load_widget_position(db.pool())) << refused;
    }
    ASSERT_TRUE(UserPreferencesRepository::set(db.pool(), prefs::kWidgetPositionKey, R"({"x":10,"y":-4})"));
    // The stored integers 10 and -4 read back as 10.0 and -4.0.
    const auto integer = prefs::load_widget_position(db.pool());
    ASSERT_TRUE(integer);
    EXPECT_EQ(integer->x, 10.0);
    EXPECT_EQ(integer->y, -4.0);
    // A non-finite coordinate is written as null, so it reads back as no position.
    ASSERT_TRUE(prefs::save_widget_position(db.pool(), {std::numeric_limits<double>::infinity(), 1}));
    EXPECT_FALSE(prefs::load_widget_position(db.pool()));

    // With nothing stored under the enabled key the flag reads as false.
    EXPECT_FALSE(prefs::is_enabled(db.pool()));
    // Capitalised, numeric, word and space-prefixed forms are all refused, so each reads as false.
    for (const char* text : {"True", "1", "yes", " true"}) {
        ASSERT_TRUE(UserPreferencesRepository::set(db.pool(), prefs::kEnabledKey, text));
        EXPECT_FALSE(prefs::is_enabled(db.pool())) << text;
    }
    ASSERT_TRUE(prefs::set_enabled(db.pool(), true));
    EXPECT_TRUE(prefs::is_enabled(db.pool()));
    ASSERT_TRUE(prefs::set_onboarding_completed(db.pool(), true));
    EXPECT_TRUE(prefs::is_onboarding_completed(db.pool()));
    // The onboarding flag is stored as the plain text "true".
    EXPECT_EQ(**UserPreferencesRepository::get(db.pool(), prefs::kOnboardingKey), "true");
}

// Only a "type" field is required, and any type name is accepted. Null `text`, unknown keys, a
// null `latency_ms`, a `latency_ms` object and the positional array form all read. A frame is
// refused for a missing or duplicated type, an `stt` that is negative, fractional or null, a
// numeric `code`, or a second value after the object.
TEST(DictationProtocol, ServerFramesReadByTheirRules) {
    struct Case {
        const char* text;
        bool reads;
    };
    for (const auto& c : std::vector<Case>{{R"({"type":"started"})", true},
                                           {R"({"text":null,"type":"final","other":{"a":1}})", true},
                                           {R"({"type":"corrected","latency_ms":{"stt":120}})", true},
                                           {R"({"type":"corrected","latency_ms":null})", true},
                                           {R"(["corrected","t","r"])", true},
                                           {R"({"type":"whatever"})", true},
                                           {R"({"text":"x"})", false},
                                           {R"({"type":"a","type":"b"})", false},
                                           {R"({"type":"corrected","latency_ms":{"stt":-1}})", false},
                                           {R"({"type":"corrected","latency_ms":{"stt":12.5}})", false},
                                           {R"({"type":"corrected","latency_ms":{"stt":null}})", false},
                                           {R"({"type":"x","code":3})", false},
                                           {R"({"type":"x"} {})", false}}) {
        EXPECT_EQ(read_server_frame(c.text).has_value(), c.reads) << c.text;
    }
    // A frame with only a type leaves every optional field empty.
    const auto only_type = read_server_frame(R"({"type":"partial"})");
    EXPECT_FALSE(only_type->text || only_type->raw || only_type->code || only_type->detail || only_type->latency_ms);
    const auto latency = read_server_frame(R"({"type":"corrected","latency_ms":{"stt":120}})")->latency_ms;
    ASSERT_TRUE(latency);
    EXPECT_EQ(latency->stt, 120u);
    // `cleanup` was absent from `latency_ms`, so it reads as 0.
    EXPECT_EQ(latency->cleanup, 0u);
}

// `percent_encode` keeps only A–Z, a–z, 0–9 and "-._~" and escapes every other byte as %XX in
// upper-case hex. It works byte by byte, so the two-byte UTF-8 "é" becomes "%C3%A9", and empty
// input gives empty output.
TEST(DictationProtocol, AddressAndPercentEncoding) {
    EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(percent_encode("+/=% \n"), "%2B%2F%3D%25%20%0A");
    EXPECT_EQ(percent_encode("\xC3\xA9"), "%C3%A9");
    EXPECT_EQ(percent_encode(""), "");
    // Trailing slashes are stripped, https becomes wss, and the stream path is appended. The key
    // "k y" is encoded as "k%20y", and the token gets a "Bearer " prefix before encoding, giving
    // "Bearer%20j".
    EXPECT_EQ(stream_url({"https://api.example.com//", "k y", "j"}),
              "wss://api.example.com/api/v1/dictation/stream?x-api-key=k%20y&authorization=Bearer%20j");
    // http maps to ws, and host and port are kept as given.
    EXPECT_EQ(stream_url({"http://127.0.0.1:8080//", "k", "j"}),
              "ws://127.0.0.1:8080/api/v1/dictation/stream?x-api-key=k&authorization=Bearer%20j");
    // Without a scheme nothing is rewritten; only the trailing slash is dropped before the path.
    EXPECT_EQ(stream_url({"example.com/", "k", "j"}),
              "example.com/api/v1/dictation/stream?x-api-key=k&authorization=Bearer%20j");
}

// Empty optional fields are left out of the JSON rather than written as null. Here the three `{}`
// members vanish, and the rest keep the order type, sample_rate, language, app_name.
TEST(DictationProtocol, StartFrameLeavesAbsentKeysOut) {
    records::DictationStartFrame frame{"start", 16000, "en", {}, "gedit", {}, {}};
    EXPECT_EQ(start_frame_text(frame), R"({"type":"start","sample_rate":16000,"language":"en","app_name":"gedit"})");
}

}  // namespace
}  // namespace velmaris::testing

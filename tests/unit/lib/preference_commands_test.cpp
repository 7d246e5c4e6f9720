// Language, translation layer, education levels and country through the dispatcher.
#include "../api/api_fixture.hpp"
#include "lib/language.hpp"
#include "lib/preference_commands.hpp"
#include "support/log_capture.hpp"

namespace velmaris::shell {
namespace {
using core::Json;

// Language is process-wide, so each test resets it to "en" to keep its value from reaching later
// tests.
class Preferences : public api::testing::ApiTest {
protected:
    void TearDown() override { set_current_language("en"); }
};

TEST_F(Preferences, LanguageGoesToTheRowAndTheProcessValue) {
    set_current_language("en");
    // With no stored row the read gives null and leaves the process language untouched.
    EXPECT_EQ(ok("get_language_preference"), nullptr);
    EXPECT_EQ(current_language(), "en");
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("set_language_preference", Json{{"language", "de"}}), nullptr);
    EXPECT_EQ(current_language(), "de");
    EXPECT_TRUE(logs.contains("Language preference set and persisted: de"));
    // Moving the process value away from the stored row shows that a read pulls the row back in.
    set_current_language("fr");
    EXPECT_EQ(ok("get_language_preference"), "de");
    EXPECT_EQ(current_language(), "de");  // the stored row is adopted
    // An empty language is stored and applied as given: it reads back as an empty string, not as
    // unset null.
    ok("set_language_preference", Json{{"language", ""}});
    EXPECT_EQ(current_language(), "");
    EXPECT_EQ(ok("get_language_preference"), "");
}

TEST_F(Preferences, TranslationLayerIsOnOnlyForTheExactWord) {
    EXPECT_EQ(ok("get_translation_layer_enabled"), false);
    ok("set_translation_layer_enabled", Json{{"enabled", true}});
    EXPECT_EQ(ok("get_translation_layer_enabled"), true);
    // Only the exact stored text true counts as on, so a row rewritten as 'True' reads as off.
    run("UPDATE user_preferences SET value = 'True' WHERE key = 'translation_layer_enabled'");
    EXPECT_EQ(ok("get_translation_layer_enabled"), false);
}

TEST_F(Preferences, EducationLevelsAndCountryRoundTrip) {
    // Unset levels read as null, an empty string is kept as empty, and the list is stored without
    // checking its parts.
    EXPECT_EQ(ok("get_education_levels"), nullptr);
    ok("set_education_levels", Json{{"levels", ""}});
    EXPECT_EQ(ok("get_education_levels"), "");
    ok("set_education_levels", Json{{"levels", "graduate,whatever"}});
    EXPECT_EQ(ok("get_education_levels"), "graduate,whatever");

    EXPECT_EQ(ok("get_country"), nullptr);
    velmaris::testing::LogCapture logs;
    // The input " de " is trimmed and upper-cased before storing.
    ok("set_country", Json{{"country", " de "}});
    EXPECT_EQ(ok("get_country"), "DE");
    EXPECT_TRUE(logs.contains("Country set: DE"));
    // A rejected code leaves the stored DE untouched.
    EXPECT_EQ(error("set_country", Json{{"country", "DEU"}}), "country must be ISO 3166-1 alpha-2; got \"DEU\"");
    EXPECT_EQ(ok("get_country"), "DE");
}

TEST(CountryCodes, AreValidatedAsTwoCapitalLetters) {
    struct Case {
        const char* input;
        const char* result;  // the code or the error text
    };
    // Tab and newline are trimmed like spaces, and blank input gets the empty-country error. The
    // error echoes the raw input, leading space included, with quotes escaped. Letters are checked
    // after full upper-casing, so ß becomes SS and ſ becomes S, but ßx grows to three letters and
    // é stays non-ASCII.
    for (const auto& c : {Case{"de", "DE"}, Case{"\tus\n", "US"}, Case{"", "country must not be empty"},
                          Case{"   ", "country must not be empty"},
                          Case{"DEU", "country must be ISO 3166-1 alpha-2; got \"DEU\""},
                          Case{" d1", "country must be ISO 3166-1 alpha-2; got \" d1\""},
                          Case{"a\"", "country must be ISO 3166-1 alpha-2; got \"a\\\"\""},
                          Case{"ß", "SS"},   // full upper-case mapping
                          Case{"ſe", "SE"},  // long s
                          Case{"ßx", "country must be ISO 3166-1 alpha-2; got \"ßx\""},  // upper-cases to SSX
                          Case{"éa", "country must be ISO 3166-1 alpha-2; got \"éa\""}}) {
        const auto code = validate_country(c.input);
        // On success the code is compared, otherwise the error message; the input is printed when
        // a case fails.
        EXPECT_EQ(code ? *code : code.error().message, c.result) << c.input;
    }
}

}  // namespace
}  // namespace velmaris::shell

// The translation layer against the fake providers: the prompt and
// temperature the model receives, the short-text bound, unsupported codes,
// the structural fallback, the JSON walk, and the settings and decision
// helpers.
#include "translation/translation.hpp"

#include <gtest/gtest.h>

#include "action_items/translation.hpp"
#include "fakes/llm_providers.hpp"
#include "support/log_capture.hpp"
#include "prompts/catalogue.hpp"

namespace velmaris::translation {
namespace {

using core::Json;
using fakes::FakeLlmProviders;

// Points the provider endpoints at the fake for each test and clears them afterwards. The helpers
// fix provider, model and key, so the cases vary only input and target.
class TranslationTest : public ::testing::Test {
protected:
    TranslationTest() { summary::set_provider_endpoints(fake_.endpoints()); }
    ~TranslationTest() override { summary::set_provider_endpoints({}); }

    core::Result<std::string> text(std::string_view input, std::string_view target) {
        return translate_text(client_, summary::LlmProvider::OpenAI, "gpt-test", "sk-secret", input, target);
    }
    core::Result<std::string> markdown(std::string_view input, std::string_view target) {
        return translate_markdown(client_, summary::LlmProvider::OpenAI, "gpt-test", "sk-secret", input, target);
    }
    // Always targets "de" and unwraps with value(), so these cases expect the walk as a whole to
    // succeed even when single leaves fail.
    Json walk(Json value, const std::vector<std::string>& paths) {
        return translate_json_paths(std::move(value), client_, summary::LlmProvider::OpenAI, "gpt-test", "sk-secret",
                                    paths, "de")
            .value();
    }
    // Each text becomes one queued chat reply, consumed in request order.
    void queue_texts(std::initializer_list<std::string_view> texts) {
        for (const auto t : texts) fake_.queue(FakeLlmProviders::chat_reply(t));
    }
    // Parses the nth request body the fake recorded, showing exactly what the model was sent.
    Json request(std::size_t n) const { return Json::parse(fake_.requests().at(n).body); }

    FakeLlmProviders fake_;
    const net::HttpClient client_;
};

// The reply loses its think block and outer blanks. The system message is the English
// TranslateChat prompt with the placeholder replaced by "German", the name for "de", and the user
// message is the input untouched.
TEST_F(TranslationTest, SendsTheFilledPromptAtTemperatureZeroAndCleansTheReply) {
    queue_texts({"<think>hm</think>\n  Guten Morgen, alle zusammen hier!  "});
    const std::string input = "Good morning, everyone in the room!";
    EXPECT_EQ(text(input, "de").value(), "Guten Morgen, alle zusammen hier!");
    const Json body = request(0);
    EXPECT_EQ(body["temperature"], 0.0);
    EXPECT_EQ(body["model"], "gpt-test");
    const std::string system = body["messages"][0]["content"];
    const std::string expected =
        prompts::replace_all(prompts::get_prompt(prompts::PromptKey::TranslateChat, "en"), "{{target_language}}",
                             "German");
    EXPECT_EQ(system, expected);
    EXPECT_EQ(system.find("{{target_language}}"), std::string::npos);
    EXPECT_EQ(body["messages"][1]["content"], input);
}

// The bound counts bytes: 29 bytes come back at once, before the code is looked at, so no warning
// is logged. Thirty bytes pass the bound, and then an uppercase, regional or lowercased script
// code gets the original text back. None of these sends a request, and a valid code then sends
// exactly one.
TEST_F(TranslationTest, ShortTextsAndUnsupportedCodesComeBackWithoutACall) {
    testing::LogCapture log(core::log::Level::Warn);
    const std::string bytes29(29, 'a');
    EXPECT_EQ(text(bytes29, "de").value(), bytes29);
    EXPECT_EQ(text(bytes29, "EN").value(), bytes29);  // the bound comes before the code
    EXPECT_FALSE(log.contains("Unsupported target language code"));
    const std::string thirty_bytes = "ééééééééééééééé";  // 15 two-byte characters
    for (const char* code : {"EN", "en-US", "zh-hans"}) EXPECT_EQ(text(thirty_bytes, code).value(), thirty_bytes);
    EXPECT_TRUE(log.contains("[Translation] Unsupported target language code 'zh-hans'; returning original text"));
    EXPECT_TRUE(fake_.requests().empty());
    queue_texts({"übersetzt"});
    EXPECT_EQ(text(thirty_bytes, "de").value(), "übersetzt");
    EXPECT_EQ(fake_.requests().size(), 1U);
}

// A 401 comes back as an error with a message, and even at debug level the log never contains the
// key string.
TEST_F(TranslationTest, ProviderErrorsComeBackUnchanged) {
    fake_.queue({.status = 401, .body = R"({"error":{"message":"bad key"}})"});
    testing::LogCapture log(core::log::Level::Debug);
    auto translated = text("A sentence long enough to be translated.", "fr");
    ASSERT_FALSE(translated);
    EXPECT_FALSE(translated.error().message.empty());
    EXPECT_FALSE(log.contains("sk-secret"));
}

// A reply wrapped in a markdown fence is unwrapped and trimmed. A reply that loses a heading fails
// the structure check, so the source comes back with a warning naming the counts. "de-DE" is
// refused and the source is returned.
TEST_F(TranslationTest, MarkdownKeepsItsStructureOrFallsBackToTheSource) {
    testing::LogCapture log(core::log::Level::Warn);
    const std::string source = "# Notes\n\n## Decisions\n- Ship on {day}\n";
    queue_texts({"```markdown\n# Notizen\n\n## Entscheidungen\n- Auslieferung am {day}\n```"});
    EXPECT_EQ(markdown(source, "de").value(), "# Notizen\n\n## Entscheidungen\n- Auslieferung am {day}");
    queue_texts({"# Notizen\n- Auslieferung am {day}"});
    EXPECT_EQ(markdown(source, "de").value(), source);
    EXPECT_TRUE(log.contains("[Translation] Structural diff detected in translated markdown (heading lines 2 -> 1); "
                             "falling back to original"));
    EXPECT_EQ(markdown(source, "de-DE").value(), source);
    EXPECT_TRUE(log.contains("returning original markdown"));
    const Json body = request(0);
    EXPECT_NE(std::string(body["messages"][0]["content"]).find("German"), std::string::npos);
}

// "key" translates a string value and "key[]" each string element. "key[].field" and "a[].b[].c"
// translate a string field of each object, skipping numbers, missing fields and non-array values.
// "[].field" starts from a root array. Dotted, indexed and glued shapes are warned about and
// skipped, "note[]" on a string changes nothing, and an empty path list returns the value
// unchanged.
TEST_F(TranslationTest, WalksEachPathShapeInOrder) {
    // Every request is answered with "T", so each translated leaf reads "T".
    fake_.set_reply_text("T");
    const Json value = Json::parse(R"({
        "title": "Lecture", "count": 3, "tags": ["a", 7, "b"], "note": "n",
        "items": [{"text": "x"}, {"text": 5}, {"other": "y"}],
        "clusters": [{"items": [{"summary": "s1"}, {"summary": "s2"}]}, {"items": "none"}, {"items": [{"summary": "s3"}]}]
    })");
    testing::LogCapture log(core::log::Level::Warn);
    const Json out = walk(value, {"title", "count", "tags[]", "items[].text", "clusters[].items[].summary", "a.b",
                                  "a[0]", "a[]b", "note[]", "[].text"});
    EXPECT_EQ(out["title"], "T");
    EXPECT_EQ(out["count"], 3);
    EXPECT_EQ(out["tags"], Json::parse(R"(["T", 7, "T"])"));
    EXPECT_EQ(out["note"], "n");
    EXPECT_EQ(out["items"], Json::parse(R"([{"text": "T"}, {"text": 5}, {"other": "y"}])"));
    EXPECT_EQ(out["clusters"][0]["items"], Json::parse(R"([{"summary": "T"}, {"summary": "T"}])"));
    EXPECT_EQ(out["clusters"][2]["items"][0]["summary"], "T");
    EXPECT_EQ(fake_.requests().size(), 7U);  // title, two tags, one item, three summaries
    for (const char* path : {"a.b", "a[0]", "a[]b"}) {
        EXPECT_TRUE(log.contains(std::string("[Translation] Unsupported JSON path shape: '") + path + "'")) << path;
    }
    const Json root_array = walk(Json::parse(R"([{"text": "one"}, {"text": "two"}])"), {"[].text"});
    EXPECT_EQ(root_array, Json::parse(R"([{"text": "T"}, {"text": "T"}])"));
    EXPECT_EQ(walk(value, {}), value);
}

// Replies follow walk order. On "tags[]", "one" gets "eins" and "two" fails, so the whole array
// keeps its source, "one" included. On "items[].text", "a" gets "A1" and "b" fails: "A1" stays
// while "b" and "c" keep their text. The failure ends only its own path, so "title" still gets
// "Titel".
TEST_F(TranslationTest, AFailedLeafAbandonsOnlyTheRestOfItsPath) {
    testing::LogCapture log(core::log::Level::Warn);
    queue_texts({"eins"});
    fake_.queue({.status = 500, .body = "boom"});
    queue_texts({"A1"});
    fake_.queue({.status = 500, .body = "boom"});
    queue_texts({"Titel"});
    const Json out = walk(Json::parse(R"({"tags": ["one", 2, "two"], "items": [{"text": "a"}, {"text": "b"}, {"text": "c"}], "title": "t"})"),
                          {"tags[]", "items[].text", "title"});
    EXPECT_EQ(out["tags"], Json::parse(R"(["one", 2, "two"])"));  // all or nothing
    EXPECT_EQ(out["items"], Json::parse(R"([{"text": "A1"}, {"text": "b"}, {"text": "c"}])"));
    EXPECT_EQ(out["title"], "Titel");
    EXPECT_TRUE(log.contains("[Translation] JSON-walk failed at path 'tags[]': "));
    EXPECT_TRUE(log.contains(" — leaving values unwalked at that path"));
}

// Installing registers this layer as the action-items translator, and the call reaches the fake
// through it. The registration is removed afterwards so it does not outlast the test.
TEST_F(TranslationTest, InstalledTranslatorServesTheActionItemJobs) {
    install_action_items_translator();
    queue_texts({"Die Folien senden, bevor das Treffen beginnt"});
    const action_items::ModelConfig config{"OpenAI", "gpt-test", "sk-secret"};
    auto translator = action_items::current_translator();
    ASSERT_TRUE(translator);
    EXPECT_EQ(translator->translate_text("Send the slides before the meeting starts", "de", config).value(),
              "Die Folien senden, bevor das Treffen beginnt");
    action_items::install_translator(nullptr);
}

// Bases are the first two bytes compared without regard to case, and shorter strings never match,
// even equal ones. In the last rows, two equal leading bytes forming one two-byte character match,
// while identical strings whose second byte starts a two-byte character do not.
TEST(SameBaseLanguage, ComparesTwoLetterPrefixes) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"en-US", "EN", true}, {"zh-Hans", "zh-Hant", true}, {"de", "en", false},
        {"e", "e", false},     {"", "", false},              {"\xC3\xA9x", "\xC3\xA9y", true},
        {"a\xC3\xA9", "a\xC3\xA9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_base_language(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// Provider names match without regard to case. An unset key column is an error naming the
// provider, but an empty key counts as present and is passed on, and "claude" reads the Anthropic
// column. Both local engines map to StoneWisp with no key, and an unknown name is reported in
// lowercase.
TEST(TranslationArgs, TakeTheProvidersKeyColumn) {
    database::repositories::SettingsRecord row;
    row.model = "m";
    row.provider = "OpenAI";
    EXPECT_EQ(translation_args_from_settings(row).error().message, "OpenAI API key missing");
    row.openai_api_key = "";
    auto args = translation_args_from_settings(row).value();
    EXPECT_EQ(args.provider, summary::LlmProvider::OpenAI);
    EXPECT_EQ(args.api_key, "");
    EXPECT_EQ(args.model, "m");
    const struct {
        const char* provider;
        const char* missing;
    } missing[] = {{"claude", "Anthropic API key missing"},
                   {"GROQ", "Groq API key missing"},
                   {"openrouter", "OpenRouter API key missing"}};
    for (const auto& c : missing) {
        row.provider = c.provider;
        EXPECT_EQ(translation_args_from_settings(row).error().message, c.missing) << c.provider;
    }
    for (const char* engine : {"ollama", "stonewisp"}) {
        row.provider = engine;
        auto local = translation_args_from_settings(row).value();
        EXPECT_EQ(local.provider, summary::LlmProvider::StoneWisp);
        EXPECT_EQ(local.api_key, "");
    }
    row.provider = "Mystery";
    EXPECT_EQ(translation_args_from_settings(row).error().message, "Unsupported LLM provider: mystery");
}

// With a message language, a reply in that same language passes through; otherwise a message
// matching the app language normalizes and any other is mirrored. Without a message language, a
// reply in the app language normalizes and anything else passes through.
TEST(TargetLanguage, DecidesFromMessageReplyAndAppLanguages) {
    using Opt = std::optional<std::string>;
    // Turns the decision variant into a short string, so the table can compare it directly.
    const auto name = [](const TranslationDecision& d) -> std::string {
        if (const auto* m = std::get_if<Mirror>(&d)) return "mirror " + m->language;
        return std::holds_alternative<Normalize>(d) ? "normalize" : "passthrough";
    };
    const struct {
        Opt message;
        Opt reply;
        const char* app;
        const char* decision;
    } cases[] = {
        {"en", std::nullopt, "en", "normalize"}, {"en", "de", "en", "normalize"},   {"en", "en", "en", "passthrough"},
        {"de", std::nullopt, "en", "mirror de"}, {"de", "fr", "en", "mirror de"},   {"de", "de", "en", "passthrough"},
        {std::nullopt, "en", "en", "normalize"}, {std::nullopt, "de", "en", "passthrough"},
        {std::nullopt, std::nullopt, "fr", "passthrough"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(target_language_if_different(c.message, c.reply, c.app)), c.decision)
            << c.message.value_or("-") << " " << c.reply.value_or("-") << " " << c.app;
    }
}

}  // namespace
}  // namespace velmaris::translation

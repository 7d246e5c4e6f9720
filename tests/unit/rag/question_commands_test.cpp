// Questions about one of two stored meetings against the fake providers: the
// prompt holds the right chunks, answers reach the user's language, provider
// failures become the page's texts, and the key never reaches a log.
#include <gtest/gtest.h>

#include "database/repositories/setting.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/language.hpp"
#include "prompts/catalogue.hpp"
#include "rag_fixture.hpp"
#include "support/log_capture.hpp"
#include "translation/language.hpp"

namespace velmaris::rag {
namespace {

using core::Json;
using fakes::FakeLlmProviders;
using testing::kApiKey;

// Builds the nested argument shape the ask command takes: a "request" object with the meeting id,
// the message, an empty history and empty notes. Each key in extra adds or overwrites one field of
// that object, e.g. {"forcedIntent","undo"} adds forcedIntent next to message.
Json ask_request(const std::string& meeting, const std::string& message, Json extra = Json::object()) {
    Json request = {{"meetingId", meeting}, {"message", message}, {"conversationHistory", Json::array()},
                    {"currentNotesMarkdown", ""}};
    for (auto& [k, v] : extra.items()) request[k] = v;
    return {{"request", request}};
}

// German for messages that carry "wurde", English for any other text.
class ScriptedDetector final : public translation::LanguageDetector {
public:
    // Empty text gets no detection at all, so only non-empty text is given a language; the
    // confidence is always 0.9.
    std::optional<translation::Detection> detect(std::string_view text) const override {
        if (text.empty()) return std::nullopt;
        return translation::Detection{text.find("wurde") != std::string_view::npos ? "de" : "en", 0.9};
    }
};

class QuestionCommandsTest : public testing::TwoMeetings {
protected:
    // Both meetings are chunked and embedded before every test, so each test starts with stored
    // chunks for alpha and beta.
    QuestionCommandsTest() {
        index("alpha");
        index("beta");
    }
    // Reads the user turn (the second entry of messages) of the n-th request the fake received;
    // at() throws if fewer than n+1 requests arrived.
    Json user_prompt(std::size_t n) const { return Json::parse(fake.requests().at(n).body)["messages"][1]["content"]; }
};

TEST_F(QuestionCommandsTest, AnswerIsBuiltFromTheChunksOfTheAskedMeeting) {
    const auto alpha_chunks = chunk_texts("alpha");
    // The check on the last chunk below relies on alpha splitting into several chunks, the last
    // holding only hiring sentences.
    ASSERT_GE(alpha_chunks.size(), 4U);
    // The reply carries leading spaces and a trailing newline, so the expected text shows the
    // answer is trimmed.
    fake.queue(FakeLlmProviders::chat_reply("  The budget is settled.\n"));
    const auto reply = h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", "What did we decide about the budget?"}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value["text"], "The budget is settled.");

    // One request means the answer takes a single chat call with no translation step while the
    // message is English.
    ASSERT_EQ(fake.request_count(), 1U);
    const auto sent = fake.requests().at(0);
    EXPECT_EQ(sent.path(), "/v1/chat/completions");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + std::string(kApiKey));
    const Json body = Json::parse(sent.body);
    // Compares the serialized number, so a temperature stored with float rounding and printed with
    // extra digits would fail.
    EXPECT_EQ(core::to_compact_text(body["temperature"]), "0.3");
    EXPECT_EQ(body["messages"][0]["content"], prompts::get_prompt(prompts::PromptKey::RagSystem, "en"));
    const std::string prompt = body["messages"][1]["content"];
    // Prompt layout: a header, each chunk as "[Chunk n]: text" followed by a blank line, then the
    // question and "Answer:".
    EXPECT_TRUE(prompt.starts_with("Context from meeting:\n\n[Chunk 1]: "));
    EXPECT_TRUE(prompt.ends_with("Question: What did we decide about the budget?\n\nAnswer:"));

    const Json& sources = reply.value["sourceChunks"];
    ASSERT_FALSE(sources.empty());
    // Every returned source mentions budget and sits in the prompt at its own 1-based position, so
    // source order equals prompt order.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string text = sources[i]["textContent"];
        EXPECT_NE(text.find("budget"), std::string::npos);
        EXPECT_NE(prompt.find("[Chunk " + std::to_string(i + 1) + "]: " + text + "\n\n"), std::string::npos);
    }
    // Hiring-only chunks and the other meeting's chunks stay out.
    EXPECT_EQ(prompt.find(alpha_chunks.back()), std::string::npos);
    for (const auto& other : chunk_texts("beta")) EXPECT_EQ(prompt.find(other), std::string::npos);
    EXPECT_EQ(prompt.find("launch"), std::string::npos);
}

TEST_F(QuestionCommandsTest, AskAnswersInTheLanguageOfTheMessage) {
    // The scripted detector marks the message German because it contains "wurde", while the
    // interface language stays English and the translation layer is switched on.
    translation::set_language_detector(std::make_shared<ScriptedDetector>());
    shell::set_current_language("en");
    ASSERT_TRUE(database::repositories::UserPreferencesRepository::set_translation_layer_enabled(pool(), true));
    // Replies are served in queue order: the first answers the question in English, the second is
    // its translation.
    fake.queue(FakeLlmProviders::chat_reply("The budget was approved with a ten percent cut for travel."));
    fake.queue(FakeLlmProviders::chat_reply("Das Budget wurde mit einer Kürzung von zehn Prozent genehmigt."));

    const auto reply = h.invoke("ask_velm", ask_request("alpha", "Was wurde zum budget beschlossen?"));
    // Reset right after the call and before the assertions, because a failing ASSERT returns early
    // and would leave the scripted detector set.
    translation::set_language_detector(nullptr);
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value["content"], "Das Budget wurde mit einer Kürzung von zehn Prozent genehmigt.");
    EXPECT_EQ(reply.value["responseType"], "question");
    EXPECT_EQ(reply.value["matchedRules"], Json::array({"question_pattern"}));
    ASSERT_EQ(fake.request_count(), 2U);
    const std::string question_prompt = user_prompt(0);
    // This command frames its context with a different header and "[Excerpt n]" labels than
    // rag_ask_question.
    EXPECT_TRUE(question_prompt.starts_with("Context from meeting transcript:\n[Excerpt 1]: "));
    for (const auto& source : reply.value["sourceChunks"])
        EXPECT_NE(question_prompt.find(source["textContent"].get<std::string>()), std::string::npos);
    EXPECT_EQ(question_prompt.find("launch"), std::string::npos);
    // The second request is the translation: its system message names German and its user turn is
    // exactly the English answer.
    const std::string system = Json::parse(fake.requests()[1].body)["messages"][0]["content"];
    EXPECT_NE(system.find("German"), std::string::npos);
    EXPECT_EQ(user_prompt(1), "The budget was approved with a ten percent cut for travel.");
}

TEST_F(QuestionCommandsTest, ProviderFailuresBecomeThePageTexts) {
    // Trace level captures every record, so the final loop can check all of them for the key.
    velmaris::testing::LogCapture logs(core::log::Level::Trace);
    const std::string question = "What about the budget?";
    const std::string empty = "LLM returned an empty response. Please try again.";
    const struct {
        const char* name;
        fakes::Reply reply;
        // starts_with is used because some texts end with provider detail, e.g. the parse error's
        // reason.
        std::string question_text;  // a prefix of the page text
        // The blank reply is the only case where ask_velm succeeds while rag_ask_question reports
        // the empty-response text.
        std::string ask_text;       // empty: the ask command answers
    } cases[] = {
        {"401", {.status = 401, .body = "bad key"}, "API key is invalid or expired. Please check your settings.",
         "API key is invalid or expired. Please check your settings."},
        {"429", {.status = 429, .body = "slow down"}, "Rate limit exceeded. Please try again in a moment.",
         "Rate limit exceeded. Please try again in a moment."},
        {"500", {.status = 500, .body = "boom"},
         "Failed to communicate with LLM: OpenAI API error 500 Internal Server Error: boom",
         "Failed to communicate with LLM: OpenAI API error 500 Internal Server Error: boom"},
        {"empty choices", {.body = R"({"choices":[]})"}, empty, empty},
        {"blank reply", FakeLlmProviders::chat_reply("   "), empty, ""},
        {"null content", {.body = R"({"choices":[{"message":{"content":null}}]})"},
         "Failed to communicate with LLM: Failed to parse response: ",
         "Failed to communicate with LLM: Failed to parse response: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same reply is queued twice, one for each command, so both commands meet the failure
        // once per case.
        fake.queue(c.reply);
        fake.queue(c.reply);
        const auto asked = h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", question}});
        ASSERT_FALSE(asked.ok);
        EXPECT_TRUE(asked.value.get<std::string>().starts_with(c.question_text)) << asked.value;
        const auto velm = h.invoke("ask_velm", ask_request("alpha", question));
        EXPECT_EQ(velm.ok, c.ask_text.empty()) << velm.value;
        if (!c.ask_text.empty()) {
            EXPECT_TRUE(velm.value.get<std::string>().starts_with(c.ask_text)) << velm.value;
        }
    }

    // Nobody listening on the port.
    summary::ProviderEndpoints closed;
    {
        // The fake is destroyed when the block ends, so the copied endpoints name a port that
        // refuses connections.
        fakes::FakeLlmProviders gone;
        closed = gone.endpoints();
    }
    summary::set_provider_endpoints(closed);
    // The two commands word the same connection failure differently.
    EXPECT_EQ(h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", question}}).value,
              "AI Assistant is not available. Please try again in a moment.");
    EXPECT_EQ(h.invoke("ask_velm", ask_request("alpha", question)).value,
              "Ollama server is not running. Please start Ollama first.");

    // Only the openai key was saved by the fixture, so groq fails on the missing key.
    use_provider("groq");
    EXPECT_EQ(h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", question}}).value,
              "API key not configured for Groq. Please add your API key in settings.");
    // The leading space makes the name unsupported; the error echoes it verbatim, hence the double
    // space.
    use_provider(" openai");
    EXPECT_EQ(h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", question}}).value,
              "Unsupported LLM provider:  openai. Supported providers are: OpenAI, Anthropic, StoneWisp, Groq, OpenRouter.");
    EXPECT_EQ(h.invoke("ask_velm", ask_request("alpha", question)).value,
              "Unsupported LLM provider:  openai. Supported: OpenAI, Anthropic, Ollama, Groq, OpenRouter.");
    // With ollama selected, rag_ask_question goes to the on-device backend, which this build
    // lacks, and logs a language-resolved model name instead of the saved model-x.
    use_provider("ollama");
    EXPECT_EQ(h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", question}}).value,
              "Failed to communicate with LLM: StoneWisp LLM: StoneWisp LLM not available: build with --features stonewisp-llm");
    EXPECT_TRUE(logs.contains("Using LLM provider: ollama, model: stonewisp:(language-resolved)"));

    // No record from any case above, at any level, may contain the API key.
    for (const auto& record : logs.records()) EXPECT_EQ(record.message.find(kApiKey), std::string::npos) << record.message;
}

TEST_F(QuestionCommandsTest, NoProviderNoResultsAndTheSearchOfThisEdition) {
    // "design" is a topic word but no chunk mentions it, so the question vector shares no axis
    // with any chunk and nothing passes the search; neither command calls the provider.
    EXPECT_EQ(h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", "What about design?"}}).value,
              "No relevant information found in this meeting for your question.");
    EXPECT_EQ(h.invoke("ask_velm", ask_request("alpha", "What about design?")).value["content"],
              "I couldn't find relevant information in the transcript for that question.");
    EXPECT_EQ(fake.request_count(), 0U);

    // Without an embedding source the search fails: rag_ask_question hides the cause behind a
    // generic text and logs it, while ask_velm returns the cause itself.
    set_embedding_source(nullptr);
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", "What about the budget?"}}).value,
              "Failed to search meeting content. Please try again.");
    EXPECT_TRUE(logs.contains("Search error: API request failed: On-device embeddings are unavailable in this build; "
                              "semantic search runs in the cloud."));
    EXPECT_EQ(h.invoke("ask_velm", ask_request("alpha", "What about the budget?")).value,
              "API request failed: On-device embeddings are unavailable in this build; semantic search runs in the cloud.");

    // With the settings row gone both commands give the same text, ask_velm even with the undo
    // intent forced.
    run("DELETE FROM settings");
    const std::string none = "No LLM provider configured. Please configure a provider in settings.";
    EXPECT_EQ(h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", "q"}}).value, none);
    EXPECT_EQ(h.invoke("ask_velm", ask_request("alpha", "undo", {{"forcedIntent", "undo"}})).value, none);
}

TEST_F(QuestionCommandsTest, AnthropicRequestShape) {
    // The capitalized provider name is accepted, and the key is saved under the claude name for
    // this provider.
    use_provider("Anthropic");
    ASSERT_TRUE(database::repositories::SettingsRepository::save_api_key(pool(), "claude", kApiKey));
    fake.queue(FakeLlmProviders::claude_reply("Settled."));
    const auto reply = h.invoke("rag_ask_question", {{"meetingId", "alpha"}, {"question", "What about the budget?"}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    const auto sent = fake.requests().at(0);
    EXPECT_EQ(sent.path(), "/v1/messages");
    EXPECT_EQ(sent.header("x-api-key"), std::string(kApiKey));
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    const Json body = Json::parse(sent.body);
    // Collecting keys in iteration order checks exactly these four top-level fields in this order,
    // so no temperature is sent.
    std::vector<std::string> keys;
    for (auto& [k, v] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "max_tokens", "messages", "system"}));
    EXPECT_EQ(body["max_tokens"], 4096);
    // The system prompt travels in the system field, so messages holds only the user turn.
    EXPECT_EQ(body["messages"].size(), 1U);
}

}  // namespace
}  // namespace velmaris::rag

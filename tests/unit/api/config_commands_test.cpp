// Model and transcription configuration through the dispatcher.
#include "api_fixture.hpp"
#include "support/log_capture.hpp"

namespace velmaris::api::testing {
namespace {
using core::Json;

constexpr const char* kInvalid = "encountered unexpected or invalid data: Invalid provider: ";

using ModelConfiguration = ApiTest;

TEST_F(ModelConfiguration, EmptyTableAnswers) {
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("api_get_model_config"), nullptr);
    EXPECT_TRUE(logs.contains("⚠️ No model config found in database - database may be empty or settings table not "
                              "initialized"));
    EXPECT_EQ(ok("api_get_api_key", Json{{"provider", "groq"}}), "");
    EXPECT_EQ(ok("api_delete_api_key", Json{{"provider", "groq"}}), nullptr);
    EXPECT_EQ(ok("api_save_api_key_only", Json{{"provider", "groq"}, {"apiKey", "gsk-1"}}), nullptr);
    EXPECT_EQ(text("SELECT provider || '/' || model || '/' || whisperModel FROM settings WHERE id = '1'"),
              "openai/gpt-4o-2024-11-20/large-v3");
    EXPECT_EQ(ok("api_get_api_key", Json{{"provider", "Groq"}}), "gsk-1");
}

TEST_F(ModelConfiguration, SaveStoresTheKeySealedAndTellsTheMainWindowOnly) {
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("api_save_model_config", Json{{"provider", "claude"},
                                               {"model", "sonnet"},
                                               {"whisperModel", "large-v3"},
                                               {"apiKey", "sk-ant-secret"},
                                               {"ollamaEndpoint", "http://127.0.0.1:11434"}}),
              (Json{{"status", "success"}, {"message", "Model configuration saved successfully"}}));
    const auto stored = text("SELECT anthropicApiKey FROM settings WHERE id = '1'").value_or("");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("sk-ant-secret"), std::string::npos);
    EXPECT_FALSE(logs.contains("sk-ant-secret"));

    const auto events = h.events("model-config-updated");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, std::optional<std::string>("main"));
    EXPECT_EQ(events[0].payload, (Json{{"provider", "claude"},
                                       {"model", "sonnet"},
                                       {"whisperModel", "large-v3"},
                                       {"apiKey", "sk-ant-secret"},
                                       {"ollamaEndpoint", "http://127.0.0.1:11434"}}));

    EXPECT_EQ(ok("api_get_model_config"), (Json{{"provider", "claude"},
                                                {"model", "sonnet"},
                                                {"whisperModel", "large-v3"},
                                                {"apiKey", "sk-ant-secret"},
                                                {"ollamaEndpoint", "http://127.0.0.1:11434"}}));

    // No endpoint clears it; an empty key leaves the stored key, and the event carries "".
    ok("api_save_model_config", Json{{"provider", "claude"}, {"model", "opus"}, {"whisperModel", "small"}, {"apiKey", ""}});
    const auto config = ok("api_get_model_config");
    EXPECT_EQ(config["ollamaEndpoint"], nullptr);
    EXPECT_EQ(config["apiKey"], "sk-ant-secret");
    EXPECT_EQ(h.events("model-config-updated").back().payload["apiKey"], "");
}

TEST_F(ModelConfiguration, ProviderIdsResolveThroughTheFixedTable) {
    struct Case {
        const char* provider;
        const char* column;  // nullptr: refused
    };
    for (const auto& c : {Case{"OpenRouter", "openRouterApiKey"}, Case{"Groq", "groqApiKey"},
                          Case{"Claude", "anthropicApiKey"}, Case{"google", "googleApiKey"},
                          Case{"anthropic", nullptr}, Case{"OpenAI ", nullptr}, Case{"", nullptr},
                          Case{"deepgram", nullptr}}) {
        const auto key = std::string("key-for-") + c.provider;
        if (!c.column) {
            for (const char* command : {"api_get_api_key", "api_delete_api_key"})
                EXPECT_EQ(error(command, Json{{"provider", c.provider}}), std::string(kInvalid) + c.provider);
            EXPECT_EQ(error("api_save_api_key_only", Json{{"provider", c.provider}, {"apiKey", key}}),
                      std::string(kInvalid) + c.provider);
            continue;
        }
        ok("api_save_api_key_only", Json{{"provider", c.provider}, {"apiKey", key}});
        EXPECT_EQ(ok("api_get_api_key", Json{{"provider", c.provider}}), key);
        ok("api_delete_api_key", Json{{"provider", c.provider}});
        EXPECT_EQ(integer(std::string("SELECT COUNT(*) FROM settings WHERE ") + c.column + " IS NULL"), 1);
    }
}

TEST_F(ModelConfiguration, AnEndpointIsLoggedWithoutItsCredentials) {
    velmaris::testing::LogCapture logs;
    const std::string endpoint = "http://user:hunter2@127.0.0.1:11434/api?token=abc";
    ok("api_save_model_config",
       Json{{"provider", "ollama"}, {"model", "llama"}, {"whisperModel", "w"}, {"ollamaEndpoint", endpoint}});
    EXPECT_EQ(ok("api_get_model_config")["ollamaEndpoint"], endpoint);
    EXPECT_FALSE(logs.contains("hunter2"));
    EXPECT_FALSE(logs.contains("abc"));
    EXPECT_TRUE(logs.contains("http://***@127.0.0.1:11434/api?***"));
}

TEST_F(ModelConfiguration, TheEngineHasNoKeyAndABadStoredProviderFailsTheRead) {
    ok("api_save_model_config", Json{{"provider", "StoneWisp"}, {"model", "m.gguf"}, {"whisperModel", "large-v3"}});
    EXPECT_EQ(ok("api_get_api_key", Json{{"provider", "stonewisp"}}), "");
    EXPECT_EQ(ok("api_save_api_key_only", Json{{"provider", "STONEWISP"}, {"apiKey", "x"}}), nullptr);
    EXPECT_EQ(ok("api_get_model_config")["apiKey"], nullptr);

    EXPECT_EQ(error("api_save_model_config",
                    Json{{"provider", "mistral"}, {"model", "m"}, {"whisperModel", "w"}, {"apiKey", "k"}}),
              std::string(kInvalid) + "mistral");
    EXPECT_EQ(text("SELECT provider FROM settings WHERE id = '1'"), "mistral");  // the configuration stays
    EXPECT_EQ(error("api_get_model_config"), std::string(kInvalid) + "mistral");
}

TEST_F(ModelConfiguration, APlainKeyOfAnOlderFileStillReads) {
    run("INSERT INTO settings (id, provider, model, whisperModel, openaiApiKey) VALUES ('1', 'openai', 'gpt', "
        "'large-v3', 'sk-plain')");
    EXPECT_EQ(ok("api_get_model_config")["apiKey"], "sk-plain");
    ok("api_save_api_key_only", Json{{"provider", "openai"}, {"apiKey", "sk-plain"}});
    EXPECT_NE(text("SELECT openaiApiKey FROM settings"), "sk-plain");
    EXPECT_EQ(ok("api_get_api_key", Json{{"provider", "openai"}}), "sk-plain");
}

using TranscriptionConfiguration = ApiTest;

TEST_F(TranscriptionConfiguration, DefaultWhileEmptyAndExactProviderIds) {
    velmaris::testing::LogCapture logs;
    EXPECT_EQ(ok("api_get_transcript_config"),
              (Json{{"provider", "localWhisper"}, {"model", "large-v3"}, {"apiKey", nullptr}}));
    EXPECT_TRUE(logs.contains("No transcript config found, returning default."));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM transcript_settings"), 0);
    EXPECT_EQ(ok("api_get_transcript_api_key", Json{{"provider", "deepgram"}}), "");
    for (const char* bad : {"Deepgram", "whisper", "stonewisp", ""})
        EXPECT_EQ(error("api_get_transcript_api_key", Json{{"provider", bad}}), std::string(kInvalid) + bad);

    EXPECT_EQ(ok("api_save_transcript_config", Json{{"provider", "localWhisper"}, {"model", "base"}, {"apiKey", "w-1"}}),
              (Json{{"status", "success"}, {"message", "Transcript configuration saved successfully"}}));
    EXPECT_EQ(ok("api_get_transcript_config"), (Json{{"provider", "localWhisper"}, {"model", "base"}, {"apiKey", "w-1"}}));
    EXPECT_FALSE(logs.contains("w-1"));
}

TEST_F(TranscriptionConfiguration, KeysAreSeparateFromTheSummaryKeys) {
    ok("api_save_api_key_only", Json{{"provider", "groq"}, {"apiKey", "summary-key"}});
    ok("api_save_transcript_config", Json{{"provider", "groq"}, {"model", "whisper-large"}, {"apiKey", "stt-key"}});
    EXPECT_EQ(ok("api_get_api_key", Json{{"provider", "groq"}}), "summary-key");
    ok("api_delete_api_key", Json{{"provider", "groq"}});
    EXPECT_EQ(ok("api_get_transcript_api_key", Json{{"provider", "groq"}}), "stt-key");

    ok("api_save_transcript_config", Json{{"provider", "parakeet"}, {"model", "p"}, {"apiKey", "dropped"}});
    EXPECT_EQ(ok("api_get_transcript_config")["apiKey"], nullptr);
    EXPECT_EQ(error("api_save_transcript_config", Json{{"provider", "Deepgram"}, {"model", "nova"}, {"apiKey", "k"}}),
              std::string(kInvalid) + "Deepgram");
    EXPECT_EQ(error("api_get_transcript_config"), std::string(kInvalid) + "Deepgram");
}

}  // namespace
}  // namespace velmaris::api::testing

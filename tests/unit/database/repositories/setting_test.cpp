#include "database/repositories/setting.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/secret_box.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using Settings = SettingsRepository;

constexpr std::string_view kInvalidPrefix = "encountered unexpected or invalid data: Invalid provider: ";

class SettingsTest : public RepositoryTest {
protected:
    std::optional<std::string> column(std::string_view table, std::string_view name) const {
        return text("SELECT " + std::string(name) + " FROM " + std::string(table) + " WHERE id = '1'");
    }
    // Every byte the database keeps on disk: the file and its write-ahead log.
    std::string bytes_on_disk() const {
        std::string bytes;
        for (const char* suffix : {"", "-wal"}) {
            const auto path = database().file().string() + suffix;
            if (std::filesystem::exists(path)) bytes += velmaris::testing::read_file(path);
        }
        return bytes;
    }
};

TEST(StonewispProvider, AnyAsciiCaseOfTheExactId) {
    for (const char* yes : {"stonewisp", "STONEWISP", "StoneWisp"}) EXPECT_TRUE(is_stonewisp_provider(yes)) << yes;
    for (const char* no : {" stonewisp", "stonewisp ", "stonewisps", "stone", "", "ſtonewisp"})
        EXPECT_FALSE(is_stonewisp_provider(no)) << no;
}

TEST_F(SettingsTest, KeyOnAnEmptyTableCreatesTheDefaultRow) {
    ASSERT_TRUE(Settings::save_api_key(pool(), "Claude", "sk-ant-123"));
    EXPECT_EQ(column("settings", "provider"), "openai");
    EXPECT_EQ(column("settings", "model"), "gpt-4o-2024-11-20");
    EXPECT_EQ(column("settings", "whisperModel"), "large-v3");
    EXPECT_EQ(Settings::get_api_key(pool(), "claude"), "sk-ant-123");

    ASSERT_TRUE(Settings::save_model_config(pool(), "ollama", "llama3", "base", "http://127.0.0.1:11434"));
    auto config = Settings::get_model_config(pool());
    ASSERT_TRUE(config && *config) << (config ? "" : config.error().text());
    EXPECT_EQ((*config)->provider, "ollama");
    EXPECT_EQ((*config)->whisper_model, "base");
    EXPECT_EQ((*config)->ollama_endpoint, "http://127.0.0.1:11434");
    EXPECT_EQ((*config)->anthropic_api_key, "sk-ant-123");
    EXPECT_EQ((*config)->openai_api_key, std::nullopt);

    ASSERT_TRUE(Settings::save_model_config(pool(), "ollama", "llama3", "base", std::nullopt));
    EXPECT_EQ(column("settings", "ollamaEndpoint"), std::nullopt);
}

TEST_F(SettingsTest, EmptyTablesReadAsNothing) {
    EXPECT_EQ(Settings::get_model_config(pool()), std::nullopt);
    EXPECT_EQ(Settings::get_transcript_config(pool()), std::nullopt);
    EXPECT_EQ(Settings::get_api_key(pool(), "openai"), std::nullopt);
    EXPECT_EQ(Settings::get_transcript_api_key(pool(), "deepgram"), std::nullopt);
    EXPECT_TRUE(Settings::delete_api_key(pool(), "openai"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM settings"), 0);
}

TEST_F(SettingsTest, TheEngineHasNoKeyAndNeverTouchesTheTable) {
    run("DROP TABLE settings");
    for (const char* engine : {"STONEWISP", "StoneWisp"}) {
        EXPECT_EQ(Settings::get_api_key(pool(), engine), std::nullopt);
        EXPECT_TRUE(Settings::save_api_key(pool(), engine, "x"));
        EXPECT_TRUE(Settings::delete_api_key(pool(), engine));
    }
    EXPECT_FALSE(Settings::get_api_key(pool(), "openai"));  // the dropped table
}

TEST_F(SettingsTest, UnknownProvidersAreRefusedBeforeTheDatabase) {
    run("DROP TABLE settings");
    run("DROP TABLE transcript_settings");
    for (const char* provider : {"anthropic", "gemini", "", "open ai"}) {
        auto read = Settings::get_api_key(pool(), provider);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().text(), std::string(kInvalidPrefix) + provider);
        EXPECT_EQ(Settings::save_api_key(pool(), provider, "k").error().text(), std::string(kInvalidPrefix) + provider);
        EXPECT_EQ(Settings::delete_api_key(pool(), provider).error().text(), std::string(kInvalidPrefix) + provider);
    }
    for (const char* provider : {"Deepgram", "whisper", "DEEPGRAM", "stonewisp"}) {
        EXPECT_EQ(Settings::get_transcript_api_key(pool(), provider).error().text(),
                  std::string(kInvalidPrefix) + provider);
        EXPECT_EQ(Settings::save_transcript_api_key(pool(), provider, "k").error().text(),
                  std::string(kInvalidPrefix) + provider);
    }
    EXPECT_EQ(Settings::get_transcript_api_key(pool(), "parakeet"), std::nullopt);
    EXPECT_TRUE(Settings::save_transcript_api_key(pool(), "parakeet", "k"));
}

TEST_F(SettingsTest, TranscriptionKeysMatchTheirProviderExactly) {
    ASSERT_TRUE(Settings::save_transcript_api_key(pool(), "deepgram", "dg-1"));
    EXPECT_EQ(column("transcript_settings", "provider"), "localWhisper");
    EXPECT_EQ(column("transcript_settings", "model"), "large-v3");
    EXPECT_EQ(Settings::get_transcript_api_key(pool(), "deepgram"), "dg-1");
    ASSERT_TRUE(Settings::save_transcript_config(pool(), "deepgram", "nova-2"));
    auto config = Settings::get_transcript_config(pool());
    ASSERT_TRUE(config && *config);
    EXPECT_EQ((*config)->provider, "deepgram");
    EXPECT_EQ((*config)->deepgram_api_key, "dg-1");
}

TEST_F(SettingsTest, DeletingASummaryKeyLeavesTheTranscriptionKeyOfTheSameName) {
    ASSERT_TRUE(Settings::save_api_key(pool(), "GROQ", "gsk-summary"));
    ASSERT_TRUE(Settings::save_transcript_api_key(pool(), "groq", "gsk-transcript"));
    ASSERT_TRUE(Settings::delete_api_key(pool(), "groq"));
    EXPECT_EQ(column("settings", "groqApiKey"), std::nullopt);
    EXPECT_EQ(Settings::get_transcript_api_key(pool(), "groq"), "gsk-transcript");
}

TEST_F(SettingsTest, KeysAreSealedAtRestAndReadBackUnchanged) {
    const std::string key = "sk-proj-UNMISTAKABLE-7f3a9c";
    const std::string transcription_key = "dg-UNMISTAKABLE-transcription";
    ASSERT_TRUE(Settings::save_api_key(pool(), "openai", key));
    ASSERT_TRUE(Settings::save_transcript_api_key(pool(), "deepgram", transcription_key));
    add_meeting("m1", "VISIBLE-CONTROL");  // shows that stored text is found where it lies

    EXPECT_TRUE(column("settings", "openaiApiKey").value_or("").starts_with(core::SecretBox::kSealedPrefix));
    const auto disk = bytes_on_disk();
    EXPECT_NE(disk.find("VISIBLE-CONTROL"), std::string::npos);
    EXPECT_EQ(disk.find("UNMISTAKABLE"), std::string::npos);
    EXPECT_EQ(Settings::get_api_key(pool(), "OpenAI"), key);
    EXPECT_EQ(Settings::get_transcript_api_key(pool(), "deepgram"), transcription_key);

    const auto key_file = provider_key_file(pool().path());
    EXPECT_EQ(key_file.parent_path(), database().folder());
    struct stat info {};
    ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, PlainKeysOfAnOlderDatabaseStillReadAndAreSealedOnTheirNextWrite) {
    run("INSERT INTO settings (id, provider, model, whisperModel, openaiApiKey, googleApiKey) "
        "VALUES ('1', 'openai', 'gpt-4o', 'large-v3', 'sk-plain-old', 'AIza-plain')");
    EXPECT_EQ(Settings::get_api_key(pool(), "openai"), "sk-plain-old");
    auto config = Settings::get_model_config(pool());
    ASSERT_TRUE(config && *config);
    EXPECT_EQ((*config)->google_api_key, "AIza-plain");
    EXPECT_FALSE(std::filesystem::exists(provider_key_file(pool().path())));  // nothing sealed yet

    ASSERT_TRUE(Settings::save_api_key(pool(), "openai", "sk-plain-old"));
    EXPECT_TRUE(column("settings", "openaiApiKey").value_or("").starts_with(core::SecretBox::kSealedPrefix));
    EXPECT_EQ(Settings::get_api_key(pool(), "openai"), "sk-plain-old");
    EXPECT_EQ(column("settings", "googleApiKey"), "AIza-plain");  // other columns untouched
}

TEST_F(SettingsTest, AKeyThatNoLongerOpensCountsAsNotSet) {
    ASSERT_TRUE(Settings::save_api_key(pool(), "openrouter", "sk-or-secret"));
    std::filesystem::remove(provider_key_file(pool().path()));
    velmaris::testing::LogCapture logs(core::log::Level::Warn);
    EXPECT_EQ(Settings::get_api_key(pool(), "openrouter"), std::nullopt);
    auto config = Settings::get_model_config(pool());
    ASSERT_TRUE(config && *config);
    EXPECT_EQ((*config)->open_router_api_key, std::nullopt);
    ASSERT_FALSE(logs.messages().empty());
    EXPECT_NE(logs.messages().front().find("openRouterApiKey cannot be opened"), std::string::npos);
    EXPECT_FALSE(logs.contains("sk-or-secret"));

    ASSERT_TRUE(Settings::save_api_key(pool(), "openrouter", "sk-or-new"));
    EXPECT_EQ(Settings::get_api_key(pool(), "openrouter"), "sk-or-new");
}

}  // namespace
}  // namespace velmaris::database::repositories

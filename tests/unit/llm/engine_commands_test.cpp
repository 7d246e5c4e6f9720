/*
 * Checks how a language tag picks a model spec and where model files are placed, then drives the
 * engine commands through a headless app backed by a fresh database. The fixture initialises that
 * database before each test and reads the engine preference straight from the preferences
 * repository, so a test can compare what the commands report with what was saved. Later tests
 * cover the model-info command, which reports a path and an exists flag without creating tokenizer
 * folders. They also cover the preparation command, which is refused outside a private meeting
 * while the cloud route is active and will not download a spec that has no digest.
 */
#include <gtest/gtest.h>

#include "database/repositories/user_preferences.hpp"
#include "lib/database_access.hpp"
#include "llm/gguf_spec.hpp"
#include "local_ai.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"

namespace velmaris::llm_engine_toggle {
namespace {

namespace fs = std::filesystem;
using core::Json;
using database::repositories::UserPreferencesRepository;

TEST(ModelRegistry, LanguagesChooseTheirModel) {
    // These tags fall back to the default model id. They include the empty tag, a hyphen-led tag,
    // longer or shorter forms like 'jap' and 'j', and underscore forms, so 'zh_cn' is not treated
    // like 'zh-CN'.
    for (std::string language : {"en", "en-US", "de", "fr-CA", "pt-BR", "zh_CN", "", "-ja", "jap", "j", "zh_cn"})
        EXPECT_EQ(llm::model_for_language(language).id, "ministral-3") << language;
    // Matching ignores case on the primary tag ('KO', 'ZH-hans') and tolerates a trailing hyphen.
    // For Chinese, only hyphenated forms land here.
    for (std::string language : {"ja", "ja-JP", "KO", "zh-TW", "ZH-hans", "zh-CN", "ko-"})
        EXPECT_EQ(llm::model_for_language(language).id, "qwen2.5-3b") << language;

    const auto& qwen = llm::qwen_spec();
    EXPECT_EQ(qwen.filename, "Qwen2.5-3B-Instruct-Q4_K_M.gguf");
    // The size is exact to the byte because preparation compares the file on disk against it and
    // downloads again on any difference.
    EXPECT_EQ(qwen.size_bytes, 2104932768u);
    EXPECT_TRUE(qwen.url.ends_with("/models/llm/Qwen2.5-3B-Instruct-Q4_K_M.gguf"));
    EXPECT_TRUE(qwen.tokenizer_base_url.ends_with("/models/llm/tokenizers/Qwen2.5-3B-Instruct/"));
    EXPECT_EQ(llm::ministral_spec().hf_tokenizer_id, "mistralai/Ministral-3B-Instruct-2412");
    EXPECT_EQ(llm::ministral_spec().tokenizer_dir, "Ministral-3-Instruct-2410");

    testing::TempDir root;
    auto paths = core::Paths::rooted_at(root.path(), "app.velmaris.test");
    // Paths rooted at the temp dir put models under data/<app folder>/models/llm, and each spec's
    // tokenizer files in its own folder under tokenizers.
    EXPECT_EQ(llm::models_llm_dir(paths), root / "data" / "Velmaris" / "models" / "llm");
    EXPECT_EQ(llm::tokenizer_dir(paths, qwen), root / "data" / "Velmaris" / "models" / "llm" / "tokenizers" / "Qwen2.5-3B-Instruct");
    // Paths built from a bare name with empty options give no models directory at all, rather than
    // a relative path.
    EXPECT_FALSE(llm::models_llm_dir(core::Paths("x", {})));
}

class EngineCommands : public ::testing::Test {
protected:
    // Every test starts from a freshly initialised database, so no earlier preference carries
    // over.
    void SetUp() override { ASSERT_TRUE(h.invoke("initialize_fresh_database").ok); }
    std::optional<std::string> stored() {
        // Reads the raw stored value, bypassing the command layer. The outer dereference requires
        // the repository call itself to have succeeded.
        return *UserPreferencesRepository::get(*shell::app_pool(h.app()), "llm_engine");
    }
    testing::HeadlessApp h;
};

TEST_F(EngineCommands, ThePreferenceAcceptsOnlyTheOneEngine) {
    EXPECT_EQ(h.invoke("get_llm_engine").value, "stonewisp");
    testing::LogCapture logs;
    // A legacy engine name is accepted but stored as the one supported engine, and the log line
    // shows the stored value.
    auto legacy = h.invoke("set_llm_engine", {{"engine", "ollama"}});
    ASSERT_TRUE(legacy.ok) << legacy.value.dump();
    EXPECT_TRUE(legacy.value.is_null());
    EXPECT_EQ(stored(), "stonewisp");
    EXPECT_TRUE(logs.contains("LLM engine set to: stonewisp"));
    // Only the exact lowercase name passes; there is no trimming or case folding. The error quotes
    // the input verbatim, so an empty value shows as ''.
    for (std::string engine : {"StoneWisp", " stonewisp", ""}) {
        auto refused = h.invoke("set_llm_engine", {{"engine", engine}});
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.value, "Invalid LLM engine: '" + engine + "'. Must be one of: stonewisp");
    }
    EXPECT_EQ(stored(), "stonewisp");
    // Writing the legacy value directly into the repository shows that reading maps it back to the
    // supported engine instead of returning what is stored.
    ASSERT_TRUE(UserPreferencesRepository::set(*shell::app_pool(h.app()), "llm_engine", "ollama"));
    EXPECT_EQ(h.invoke("get_llm_engine").value, "stonewisp");
    // With nothing prepared, the status command answers false.
    EXPECT_EQ(h.invoke("stonewisp_llm_status").value, false);
}

TEST_F(EngineCommands, ModelInfoDescribesTheFileWithoutCheckingIt) {
    // A Japanese region tag selects the second spec. The reply holds the full path inside the
    // models folder, and exists is false because no file was written.
    auto info = h.invoke("stonewisp_llm_model_info_for_language", {{"language", "ja-JP"}});
    ASSERT_TRUE(info.ok) << info.value.dump();
    const auto folder = *llm::models_llm_dir(h.app().paths());
    EXPECT_EQ(info.value, (Json{{"model_id", "qwen2.5-3b"},
                                {"path", (folder / "Qwen2.5-3B-Instruct-Q4_K_M.gguf").string()},
                                {"filename", "Qwen2.5-3B-Instruct-Q4_K_M.gguf"},
                                {"hf_tokenizer_id", "Qwen/Qwen2.5-3B-Instruct"},
                                {"exists", false}}));
    // Any file under the expected name counts as present: neither size nor digest is checked, and
    // no tokenizer folder is created.
    testing::write_file(folder / "Ministral-3-Instruct-Q4_K_M.gguf", "truncated");
    auto present = h.invoke("stonewisp_llm_model_info_for_language", {{"language", "en-US"}});
    EXPECT_EQ(present.value["model_id"], "ministral-3");
    EXPECT_EQ(present.value["exists"], true);
    EXPECT_FALSE(fs::exists(folder / "tokenizers"));
}

TEST_F(EngineCommands, PreparationIsRefusedOutsideAPrivateMeetingWhileTheCloudRouteIsActive) {
    // The test depends on the cloud route starting out active in the app.
    ASSERT_TRUE(local_ai::CLOUD_ROUTE_ACTIVE);
    // An explicit is_private of 0 makes this meeting an open one.
    ASSERT_TRUE(shell::app_pool(h.app())->execute_batch(
        "INSERT INTO meetings (id, title, created_at, updated_at, is_private) VALUES ('open', 'O', 'c', 'u', 0);"));
    // A missing meeting id, a null one and an open meeting all fail the same gate. The gate fails
    // before any progress event is sent or any directory is made.
    for (Json args : {Json{{"language", "en"}}, Json{{"language", "en"}, {"meetingId", nullptr}},
                      Json{{"language", "en"}, {"meetingId", "open"}}}) {
        auto refused = h.invoke("stonewisp_llm_ensure_ready_for_language", args);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.value, "Local AI blocked: StoneWisp LLM setup is off while the cloud route is active");
    }
    EXPECT_TRUE(h.events("stonewisp-llm-download-progress").empty());
    EXPECT_FALSE(fs::exists(*llm::models_llm_dir(h.app().paths())));

    // A private meeting passes the gate; without a configured digest nothing is fetched.
    ASSERT_TRUE(shell::app_pool(h.app())->execute_batch(
        "INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('private', 'P', 'c', 'u');"));
    // With is_private left at its default the meeting counts as private and clears the gate. The
    // refusal then comes from the built-in spec having no digest.
    auto unverifiable = h.invoke("stonewisp_llm_ensure_ready_for_language", {{"language", "en"}, {"meetingId", "private"}});
    EXPECT_FALSE(unverifiable.ok);
    EXPECT_EQ(unverifiable.value,
              "No SHA-256 digest is configured for ministral-3; refusing to download Ministral-3-Instruct-Q4_K_M.gguf");
}

}  // namespace
}  // namespace velmaris::llm_engine_toggle

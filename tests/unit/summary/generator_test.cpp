// The summary writer's paths with a recording model: single pass, the
// multi-level path of the in-process engine, the lecture path, and the
// prompts each one builds.
#include "database/setup.hpp"
#include "prompts/catalogue.hpp"
#include "summary/processor.hpp"
#include "support/log_capture.hpp"
#include "unit/api/api_fixture.hpp"

namespace velmaris::summary {
namespace {

// The system and user prompt of one model call.
struct Call {
    std::string system;
    std::string user;
};

// Answers in order; a reply starting with "!" fails with the rest as its text.
class RecordingModel {
public:
    explicit RecordingModel(std::vector<std::string> replies = {}) : replies_(std::move(replies)) {}
    // The lambda captures this, so the model must outlive every generation using it. Each call is
    // recorded before its reply is picked, so failed calls appear in calls too. Once the replies
    // run out, each call gets a default markdown answer.
    ModelCall call() {
        return [this](std::string_view system, std::string_view user) -> core::Result<std::string> {
            calls.push_back({std::string(system), std::string(user)});
            std::string reply = next_ < replies_.size() ? replies_[next_++] : "# Notes\n\nBody";
            if (reply.starts_with("!")) return core::fail(reply.substr(1));
            return reply;
        };
    }
    std::vector<Call> calls;

private:
    std::vector<std::string> replies_;
    // next_ is shared by every lambda from call(), so a model reused across generations keeps
    // moving through its reply list.
    std::size_t next_ = 0;
};

class Generator : public api::testing::ApiTest {
protected:
    // Seeds the built-in templates that generation loads. It also adds meeting m1, whose physics
    // tag matches the folder tag written by file_under_class.
    Generator() {
        database::setup::seed_builtin_templates(db_.manager());
        add_meeting("m1", "Lecture", "2026-03-01T09:30:00+00:00", std::string(R"(["physics"])"));
    }
    core::Result<GeneratedSummary> generate(LlmProvider provider, RecordingModel& model, GenerationInputs in) {
        // Cases that name no meeting use m1.
        if (in.meeting_id.empty()) in.meeting_id = "m1";
        return generate_summary(pool(), provider, model.call(), in);
    }
    // deleted_at is bound to a timestamp or NULL, so one helper builds live rows or soft-deleted
    // ones.
    void file_under_class(bool folder_deleted = false, bool class_deleted = false) {
        run("INSERT INTO folders (id, name, tag, created_at, updated_at, deleted_at) VALUES ('f1', 'Physics', 'physics', "
            "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', ?)",
            folder_deleted ? std::optional<std::string>("2026-02-01T00:00:00+00:00") : std::nullopt);
        run("INSERT INTO classes (id, folder_id, name, starts_on, ends_on, weekly_slots, created_at, updated_at, deleted_at) "
            "VALUES ('c1', 'f1', 'Physics', '2026-01-01', '2026-06-01', '[]', '2026-01-01T00:00:00+00:00', "
            "'2026-01-01T00:00:00+00:00', ?)",
            class_deleted ? std::optional<std::string>("2026-02-01T00:00:00+00:00") : std::nullopt);
    }
};

// A cloud provider gets one call even for 800000 characters. The think block and the markdown
// fence are stripped from the reply. m1 is not filed under a class here, so there is no lecture
// JSON.
TEST_F(Generator, ACloudProviderMakesOneCallWhateverTheLength) {
    RecordingModel model({"<think>x</think>```markdown\n# Notes\nBody\n```"});
    auto result = generate(LlmProvider::OpenAI, model, {.model = "gpt", .text = std::string(800000, 'a')});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(model.calls.size(), 1u);
    EXPECT_EQ(result->chunk_count, 1u);
    EXPECT_EQ(result->markdown, "# Notes\nBody");
    EXPECT_FALSE(result->lecture_json);
}

// Tokens are estimated at four characters each. 15996 characters make 3999 tokens, below the
// threshold, so one call. 16000 make 4000, which reaches it and splits.
TEST_F(Generator, TheEngineSplitsAtTheThreshold) {
    RecordingModel below;
    ASSERT_TRUE(generate(LlmProvider::StoneWisp, below, {.text = std::string(4 * 3999, 'a'), .token_threshold = 4000}));
    EXPECT_EQ(below.calls.size(), 1u);
    RecordingModel at;
    ASSERT_TRUE(generate(LlmProvider::StoneWisp, at, {.text = std::string(4 * 4000, 'a'), .token_threshold = 4000}));
    EXPECT_EQ(at.calls.size(), 4u);  // two chunks, the combining call, the template call
}

TEST_F(Generator, MultiLevelChunksOverlapWithoutGapsAndAreCombined) {
    // 1000 words of six characters with their blank: 6000 characters, 1500 tokens.
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "w" + std::to_string(1000 + i) + " ";
    // Six calls run: four chunks, with the second failing, then the combining call and the
    // template call. "combined" is therefore the fourth chunk's summary, and "# Final" is the
    // combining call's answer.
    RecordingModel model({"sum one", "!engine hiccup", "sum three", "combined", "# Final\n\nDone"});
    velmaris::testing::LogCapture log;
    auto result = generate(LlmProvider::StoneWisp, model, {.text = text, .token_threshold = 800});
    ASSERT_TRUE(result) << result.error().message;
    // Window (800 - 300) x 4 = 2000 characters, overlap 400, stride 1600.
    std::vector<std::string> chunks;
    const auto user_template = prompts::get_prompt(prompts::PromptKey::ChunkUserTemplate, "en");
    const auto marker = user_template.find("{{transcript_chunk}}");
    // Every call but the last two is a chunk call.
    for (std::size_t i = 0; i + 2 < model.calls.size(); ++i) {
        const auto& user = model.calls[i].user;
        // The chunk starts at the placeholder's offset. Its length is the prompt length minus the
        // template length without the 20-character {{transcript_chunk}} placeholder.
        chunks.push_back(user.substr(marker, user.size() - (user_template.size() - 20)));
        EXPECT_EQ(model.calls[i].system, prompts::get_prompt(prompts::PromptKey::ChunkSystem, "en"));
    }
    ASSERT_EQ(chunks.size(), 4u);
    std::size_t covered = 0;
    for (const auto& chunk : chunks) {
        EXPECT_LE(chunk.size(), 2000u);
        const auto at = text.find(chunk);
        ASSERT_NE(at, std::string::npos);
        // Each chunk must start no later than the previous one ended, so there is no gap, and
        // strictly before it, so they overlap. The last chunk must reach the end of the text.
        EXPECT_LE(at, covered) << "gap before " << at;
        if (covered > 0) EXPECT_GE(covered - at, 1u) << "chunks overlap";
        covered = at + chunk.size();
    }
    EXPECT_EQ(covered, text.size());
    // A failed chunk is logged and skipped rather than ending the run.
    EXPECT_TRUE(log.contains("⚠️ Failed processing chunk 2/4: engine hiccup"));
    const auto& combine = model.calls[model.calls.size() - 2];
    EXPECT_EQ(combine.system, prompts::get_prompt(prompts::PromptKey::CombineSystem, "en"));
    EXPECT_NE(combine.user.find("sum one\n---\nsum three\n---\ncombined"), std::string::npos) << combine.user;
    EXPECT_NE(model.calls.back().user.find("<transcript_chunks>\n# Final"), std::string::npos);
    // chunk_count counts only the chunks that succeeded.
    EXPECT_EQ(result->chunk_count, 3u);
}

// 8000 characters make 2000 tokens, well over the threshold of 800. When every call fails, the
// multi-level error is returned.
TEST_F(Generator, MultiLevelEdgeOutcomes) {
    std::string text(4 * 2000, 'a');
    RecordingModel all_fail({"!a", "!b", "!c", "!d", "!e", "!f"});
    auto failed = generate(LlmProvider::StoneWisp, all_fail, {.text = text, .token_threshold = 800});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Multi-level summarization failed: No chunks were processed successfully.");

    // With one chunk left, its summary reaches the final prompt unchanged.
    RecordingModel one_left({"only", "!b", "!c", "!d", "!e"});
    auto one = generate(LlmProvider::StoneWisp, one_left, {.text = text, .token_threshold = 800});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->chunk_count, 1u);
    EXPECT_NE(one_left.calls.back().user.find("<transcript_chunks>\nonly\n</transcript_chunks>"), std::string::npos);
}

// The custom prompt follows the transcript as user context. The same model serves every generation
// here, so calls[1] belongs to the second generation.
TEST_F(Generator, TemplateRowsDecideTheUserPrompt) {
    RecordingModel model;
    ASSERT_TRUE(generate(LlmProvider::OpenAI, model, {.text = "t", .custom_prompt = "Be brief."}));
    EXPECT_TRUE(model.calls[0].user.ends_with("<transcript_chunks>\nt\n</transcript_chunks>\n\n\nUser Provided Context:\n\n"
                                              "<user_context>\nBe brief.\n</user_context>"));
    run("INSERT INTO templates (id, name, description, content) VALUES ('custom_a', 'A', 'a', "
        "'{\"name\":\"A\",\"description\":\"a\",\"sections\":[{\"title\":\"S\",\"instruction\":\"I\",\"format\":\"list\"}]}')");
    ASSERT_TRUE(generate(LlmProvider::OpenAI, model, {.text = "t", .template_id = "custom_a", .user_notes_markdown = "n"}));
    EXPECT_TRUE(model.calls[1].user.starts_with("=== USER NOTES (AUTHORITATIVE CONTEXT) ===\nn\n=== END USER NOTES ===\n\n"));
    // Each template section becomes a heading plus an instruction for its format. A "list" format
    // asks for single-line bullets.
    EXPECT_TRUE(model.calls[1].user.ends_with(
        "\n\nNow fill in the following template. Keep every heading EXACTLY as shown. Write your content under each "
        "heading.\n\n# <Add Title here>\n\n## S\n<!-- Write as a bulleted list with single-line items. -->\n\n"));

    // A missing template and unparsable template content give different errors.
    auto missing = generate(LlmProvider::OpenAI, model, {.text = "t", .template_id = "weekly_sync"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "Failed to load template 'weekly_sync': Template 'weekly_sync' not found");
    run("INSERT INTO templates (id, name, description, content) VALUES ('broken', 'b', 'b', '{')");
    auto broken = generate(LlmProvider::OpenAI, model, {.text = "t", .template_id = "broken"});
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("Failed to parse template 'broken': ")) << broken.error().message;
}

TEST_F(Generator, AMeetingFiledUnderALiveClassIsALecture) {
    file_under_class();
    RecordingModel model({"<think>plan</think>\n```markdown\n<markdown>\n# Waves\nText\n</markdown>\n<json>"
                          R"({"title":"Waves","topic":"Sound"})"
                          "</json>\n```"});
    // A meeting filed under a live class takes the lecture path. That path makes a single call
    // even for 100000 characters on the in-process engine, and it does not use the weekly
    // template's prompt. The system prompt is a fixed 1798 characters.
    auto result = generate(LlmProvider::StoneWisp, model,
                           {.text = std::string(100000, 'a'), .custom_prompt = "exam soon", .template_id = "weekly"});
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_EQ(model.calls.size(), 1u);
    EXPECT_EQ(model.calls[0].system.size(), 1798u);
    EXPECT_TRUE(model.calls[0].user.starts_with("<lecture_transcript>\naaaa"));
    EXPECT_TRUE(model.calls[0].user.ends_with("\n</lecture_transcript>\n\n<additional_context>\nexam soon\n</additional_context>\n"));
    // The markdown and the JSON are taken from their tags inside the think block and the fence.
    EXPECT_EQ(result->markdown, "# Waves\nText");
    ASSERT_TRUE(result->lecture_json);
    EXPECT_EQ(result->lecture_json->topic, "Sound");
}

TEST_F(Generator, ADeletedClassOrFolderIsNoLecture) {
    // Each round clears both tables and files the meeting again, with either the folder or the
    // class soft-deleted. A normal transcript_chunks prompt shows the lecture path was not taken.
    for (auto [folder_deleted, class_deleted] : {std::pair{true, false}, std::pair{false, true}}) {
        run("DELETE FROM classes");
        run("DELETE FROM folders");
        file_under_class(folder_deleted, class_deleted);
        RecordingModel model;
        ASSERT_TRUE(generate(LlmProvider::OpenAI, model, {.text = "t"}));
        EXPECT_TRUE(model.calls[0].user.starts_with("<transcript_chunks>"));
    }
}

}  // namespace
}  // namespace velmaris::summary

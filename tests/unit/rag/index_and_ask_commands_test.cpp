// Indexing, index status and the system prompt commands, and the ask
// command's paths that need no search: notes changes over the transcript,
// undo from stored snapshots and the clarify answers.
#include <gtest/gtest.h>

#include "lib/language.hpp"
#include "prompts/catalogue.hpp"
#include "rag_fixture.hpp"

namespace velmaris::rag {
namespace {

using core::Json;
using fakes::FakeLlmProviders;

const std::string kUnavailable =
    "API request failed: On-device embeddings are unavailable in this build; indexing runs in the cloud.";

Json ask(const std::string& message, Json extra = Json::object()) {
    Json request = {{"meetingId", "alpha"}, {"message", message}, {"conversationHistory", Json::array()},
                    {"currentNotesMarkdown", ""}};
    for (auto& [k, v] : extra.items()) request[k] = v;
    return {{"request", request}};
}

using IndexCommandsTest = testing::TwoMeetings;

TEST_F(IndexCommandsTest, ChunkEmbedReindexAndStatus) {
    auto status = [&](const std::string& id) { return h.invoke("rag_check_meeting_indexed", {{"meetingId", id}}).value; };
    EXPECT_EQ(status("alpha"), Json::parse(R"({"isIndexed":false,"hasChunks":false,"hasEmbeddings":false,"chunkCount":0})"));

    const auto chunked = h.invoke("rag_chunk_meeting", {{"meetingId", "alpha"}});
    ASSERT_TRUE(chunked.ok) << chunked.value.dump();
    const auto count = chunked.value["chunksCreated"].get<std::uint64_t>();
    EXPECT_EQ(chunked.value["meetingId"], "alpha");
    EXPECT_EQ(status("alpha")["chunkCount"], count);
    EXPECT_EQ(status("alpha")["hasChunks"], true);
    EXPECT_EQ(status("alpha")["hasEmbeddings"], false);
    run("UPDATE meeting_chunks SET embedding = X'' WHERE meeting_id = 'alpha' AND chunk_index = 0");
    EXPECT_EQ(status("alpha")["hasEmbeddings"], true);
    EXPECT_EQ(status("alpha")["isIndexed"], false);
    run("UPDATE meeting_chunks SET embedding = X'00000000' WHERE meeting_id = 'alpha'");
    EXPECT_EQ(status("alpha")["isIndexed"], true);
    EXPECT_EQ(h.invoke("rag_check_meeting_indexed", {{"meetingId", " "}}).value,
              "Failed to check meeting status: encountered unexpected or invalid data: meeting_id cannot be empty");

    set_embedding_source(nullptr);  // the program's own state: no source
    EXPECT_EQ(h.invoke("rag_embed_meeting", {{"meetingId", "alpha"}}).value, "Failed to generate embeddings: " + kUnavailable);
    EXPECT_EQ(h.invoke("rag_reindex_meeting", {{"meetingId", "alpha"}}).value,
              "Failed to generate embeddings during reindex: " + kUnavailable);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meeting_chunks WHERE meeting_id = 'alpha' AND embedding IS NULL"),
              static_cast<std::int64_t>(count));  // the reindex replaced the chunks

    run("INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('empty', 'e', '2026-06-01', '2026-06-01')");
    const std::string not_found = "no rows returned by a query that expected to return at least one row";
    EXPECT_EQ(h.invoke("rag_chunk_meeting", {{"meetingId", "empty"}}).value, "Failed to chunk meeting: " + not_found);
    EXPECT_EQ(h.invoke("rag_reindex_meeting", {{"meetingId", "empty"}}).value,
              "Failed to chunk meeting during reindex: " + not_found);
}

// A failing chunk is counted and left without a vector; the others are stored.
class FailsOnHiring final : public EmbeddingSource {
public:
    EmbeddingResult<std::vector<float>> embed_query(std::string_view text) const override {
        if (text.find("hiring") != std::string_view::npos)
            return std::unexpected(EmbeddingError{EmbeddingError::NetworkTimeout, "", 30});
        return testing::BagOfWords::vector_of(text);
    }
    std::string model_name() const override { return "bag"; }
};

TEST_F(IndexCommandsTest, AnInstalledSourceEmbedsTheChunks) {
    EXPECT_EQ(h.invoke("rag_embed_meeting", {{"meetingId", "beta"}}).value,
              "Meeting hasn't been chunked yet. Please chunk it first.");
    ASSERT_TRUE(h.invoke("rag_chunk_meeting", {{"meetingId", "beta"}}).ok);
    const auto embedded = h.invoke("rag_embed_meeting", {{"meetingId", "beta"}});
    ASSERT_TRUE(embedded.ok) << embedded.value.dump();
    const auto chunks = integer("SELECT COUNT(*) FROM meeting_chunks WHERE meeting_id = 'beta'");
    EXPECT_EQ(embedded.value["successCount"], chunks);
    EXPECT_EQ(embedded.value["failureCount"], 0);
    EXPECT_EQ(h.invoke("rag_check_meeting_indexed", {{"meetingId", "beta"}}).value["isIndexed"], true);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meeting_chunks WHERE meeting_id = 'beta' AND embedding_model = 'installed' "
                      "AND embedding_dimensions = 5 AND length(embedding) = 20"),
              chunks);

    set_embedding_source(std::make_shared<FailsOnHiring>());
    ASSERT_TRUE(h.invoke("rag_chunk_meeting", {{"meetingId", "alpha"}}).ok);
    const auto partly = h.invoke("rag_embed_meeting", {{"meetingId", "alpha"}});
    ASSERT_TRUE(partly.ok) << partly.value.dump();
    const auto failed = integer("SELECT COUNT(*) FROM meeting_chunks WHERE meeting_id = 'alpha' AND text_content LIKE '%hiring%'");
    ASSERT_GT(failed, 0);
    EXPECT_EQ(partly.value["failureCount"], failed);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meeting_chunks WHERE meeting_id = 'alpha' AND embedding IS NULL"), failed);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM meeting_chunks WHERE meeting_id = 'alpha' AND embedding_model = 'bag'"),
              partly.value["successCount"].get<std::int64_t>());
    EXPECT_EQ(h.invoke("rag_check_meeting_indexed", {{"meetingId", "alpha"}}).value["isIndexed"], false);
}

TEST_F(IndexCommandsTest, SystemPromptSaveGetReset) {
    const std::string builtin = prompts::builtin_text(prompts::PromptKey::RagSystem);
    EXPECT_EQ(builtin.size(), 1504U);
    EXPECT_EQ(h.invoke("rag_get_system_prompt").value, prompts::get_prompt(prompts::PromptKey::RagSystem, "en"));
    EXPECT_EQ(h.invoke("rag_save_system_prompt", {{"prompt", " \n\t"}}).value, "System prompt cannot be empty");
    EXPECT_EQ(h.invoke("rag_save_system_prompt", {{"prompt", "first"}}).value, "System prompt saved successfully");
    EXPECT_TRUE(h.invoke("rag_save_system_prompt", {{"prompt", "  Be brief.  "}}).ok);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM user_preferences WHERE key = 'rag_system_prompt'"), 1);
    EXPECT_EQ(h.invoke("rag_get_system_prompt").value, "  Be brief.  ");
    EXPECT_EQ(h.invoke("rag_reset_system_prompt").value, builtin);
    EXPECT_EQ(h.invoke("rag_reset_system_prompt").value, builtin);
    EXPECT_EQ(h.invoke("rag_get_system_prompt").value, prompts::get_prompt(prompts::PromptKey::RagSystem, "en"));
}

TEST_F(IndexCommandsTest, NotesChangesSendTheTranscriptOrSearch) {
    run("UPDATE transcript_chunks SET transcript_text = 'Short talk about the budget.' WHERE meeting_id = 'alpha'");
    fake.queue(FakeLlmProviders::chat_reply("```markdown\n# Notes\n- budget\n```"));
    const auto edit = h.invoke("ask_velm", ask("make it shorter", {{"currentNotesMarkdown", "# Old"},
                                                                      {"conversationHistory", Json::array({{{"role", "user"}, {"content", "hi"}}})}}));
    ASSERT_TRUE(edit.ok) << edit.value.dump();
    EXPECT_EQ(edit.value["content"], "I've updated the notes based on your request.");
    EXPECT_EQ(edit.value["modifiedNotes"], "# Notes\n- budget");
    EXPECT_EQ(edit.value["isFullRewrite"], false);
    EXPECT_EQ(edit.value["matchedRules"], Json::array({"implicit_modification_with_existing_notes"}));
    const Json body = Json::parse(fake.requests().at(0).body);
    EXPECT_EQ(body["messages"][0]["content"], prompts::get_prompt(prompts::PromptKey::AskVelmNotesEdit, "en"));
    const std::string prompt = body["messages"][1]["content"];
    EXPECT_TRUE(prompt.starts_with("<conversation_context>\nuser: hi\n</conversation_context>\n\n<notes_to_edit>\n# Old\n"));
    EXPECT_NE(prompt.find("<transcript>\nShort talk about the budget.\n</transcript>"), std::string::npos);

    fake.queue(FakeLlmProviders::chat_reply("# Fresh"));
    const auto rewrite = h.invoke("ask_velm", ask("summarize the meeting", {{"currentNotesMarkdown", "# Old"}}));
    ASSERT_TRUE(rewrite.ok) << rewrite.value.dump();
    EXPECT_EQ(rewrite.value["isFullRewrite"], true);
    EXPECT_EQ(rewrite.value["content"], "I've rewritten the notes based on the transcript.");
    EXPECT_EQ(Json::parse(fake.requests().at(1).body)["messages"][0]["content"],
              prompts::get_prompt(prompts::PromptKey::AskVelmNotesRewrite, "en"));

    // 4800 bytes or more: excerpts from the search, which this edition cannot run.
    run("UPDATE transcript_chunks SET transcript_text = ? WHERE meeting_id = 'alpha'", std::string(4800, 'x'));
    set_embedding_source(nullptr);
    EXPECT_EQ(h.invoke("ask_velm", ask("edit", {{"forcedIntent", "notes_modification"}})).value,
              "API request failed: On-device embeddings are unavailable in this build; semantic search runs in the cloud.");
    run("UPDATE transcript_chunks SET transcript_text = ? WHERE meeting_id = 'alpha'", std::string(4799, 'x'));
    fake.queue(FakeLlmProviders::chat_reply("# Edited"));
    EXPECT_TRUE(h.invoke("ask_velm", ask("edit", {{"forcedIntent", "notes_modification"}})).ok);
    EXPECT_EQ(fake.request_count(), 3U);
}

TEST_F(IndexCommandsTest, UndoOffersTheLatestSnapshotBeforeAChatChangeOrRegeneration) {
    const Json forced = {{"forcedIntent", "undo"}};
    auto none = h.invoke("ask_velm", ask("go", forced));
    ASSERT_TRUE(none.ok) << none.value.dump();
    EXPECT_EQ(none.value, Json::parse(R"({"content":"There's no previous version to revert to.","responseType":"undo",)"
                                      R"("confidence":"high","modifiedNotes":null,"isFullRewrite":false,"clarifyOptions":null,)"
                                      R"("sourceChunks":[],"matchedRules":["forced_intent"]})"));
    auto add = [&](int revision, const std::string& content, const std::string& reason, const std::string& at) {
        run("INSERT INTO summary_revisions (id, meeting_id, revision, content, reason, created_at) VALUES (?, 'alpha', ?, ?, ?, ?)",
            revision, revision, content, reason, at);
    };
    add(1, R"({"markdown":"# Before chat"})", "pre_chat_modification", "2026-06-01T10:00:00+00:00");
    add(2, R"({"markdown":"# Autosaved"})", "auto_save", "2026-06-01T11:00:00+00:00");
    auto found = h.invoke("ask_velm", ask("please undo that"));
    ASSERT_TRUE(found.ok) << found.value.dump();
    EXPECT_EQ(found.value["modifiedNotes"], "# Before chat");
    EXPECT_EQ(found.value["matchedRules"], Json::array({"undo_pattern_match"}));
    EXPECT_EQ(found.value["content"], "I've found the previous version of the notes. You can preview and apply it below.");
    add(3, R"({"markdown":5})", "pre_regeneration", "2026-06-01T12:00:00+00:00");
    EXPECT_EQ(h.invoke("ask_velm", ask("go", forced)).value["modifiedNotes"], "");
    add(4, "not json", "pre_regeneration", "2026-06-01T13:00:00+00:00");
    const auto broken = h.invoke("ask_velm", ask("go", forced));
    ASSERT_FALSE(broken.ok);
    EXPECT_TRUE(broken.value.get<std::string>().starts_with("Failed to parse revision content: ")) << broken.value;
    EXPECT_EQ(fake.request_count(), 0U);
}

TEST_F(IndexCommandsTest, ClarifyAnswersCarryThreeLabelledChoices) {
    shell::set_current_language("fr");
    const auto vague = h.invoke("ask_velm", ask("hmm"));
    const auto forced = h.invoke("ask_velm", ask("hmm", {{"forcedIntent", "Question"}}));
    shell::set_current_language("en");
    ASSERT_TRUE(vague.ok) << vague.value.dump();
    EXPECT_EQ(vague.value, Json::parse(R"({"content":"I'm not sure what you'd like me to do. Please choose:",)"
                                       R"("responseType":"clarify","confidence":"low","modifiedNotes":null,"isFullRewrite":false,)"
                                       R"("clarifyOptions":[{"label":"Répondre à une question","intent":"question"},)"
                                       R"({"label":"Mettre à jour les notes","intent":"notes_modification"},)"
                                       R"({"label":"Rédiger un e-mail ou une tâche","intent":"task"}],)"
                                       R"("sourceChunks":[],"matchedRules":["no_pattern_matched"]})"));
    EXPECT_EQ(forced.value["content"], "Could you be more specific about what you'd like me to do?");
    EXPECT_EQ(forced.value["confidence"], "high");
    EXPECT_EQ(fake.request_count(), 0U);
}

}  // namespace
}  // namespace velmaris::rag

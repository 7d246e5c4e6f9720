// The JSON shapes of the ask command's request and answer.
#include <gtest/gtest.h>

#include "core/record.hpp"
#include "records/command_args.hpp"
#include "records/command_results.hpp"

namespace velmaris::rag {
namespace {

using core::Json;
using records::AskVelmRequest;

TEST(AskRecords, RequestShapes) {
    const Json base = {{"meetingId", "m1"}, {"message", "hi"}, {"conversationHistory", Json::array()},
                       {"currentNotesMarkdown", ""}};
    const auto plain = core::record::from_json<AskVelmRequest>(base);
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_FALSE(plain->forced_intent);
    EXPECT_FALSE(plain->last_assistant_response_type);

    Json nulls = base;
    nulls["forcedIntent"] = nullptr;
    nulls["lastAssistantResponseType"] = nullptr;
    nulls["extra"] = 5;
    nulls["conversationHistory"] = Json::array({{{"role", "user"}, {"content", "earlier"}}});
    const auto read = core::record::from_json<AskVelmRequest>(nulls);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_FALSE(read->forced_intent);
    EXPECT_EQ(read->conversation_history.at(0).content, "earlier");

    const auto array_form = core::record::from_json<AskVelmRequest>(
        Json::array({"m1", "hi", Json::array(), "# notes", "task", nullptr}));
    ASSERT_TRUE(array_form) << array_form.error().message;
    EXPECT_EQ(array_form->forced_intent, "task");

    const struct {
        const char* name;
        Json value;
        std::string fragment;
    } refused[] = {
        {"no notes", Json{{"meetingId", "m1"}, {"message", "hi"}, {"conversationHistory", Json::array()}}, "currentNotesMarkdown"},
        {"null message", [&] { Json j = base; j["message"] = nullptr; return j; }(), "expected a string"},
        {"number id", [&] { Json j = base; j["meetingId"] = 4; return j; }(), "expected a string"},
        {"message without content", [&] { Json j = base; j["conversationHistory"] = Json::array({{{"role", "user"}}}); return j; }(), "content"},
        {"short array", Json::array({"m1", "hi"}), "struct AskVelmRequest with 6 elements"},
    };
    for (const auto& c : refused) {
        const auto result = core::record::from_json<AskVelmRequest>(c.value);
        ASSERT_FALSE(result) << c.name;
        EXPECT_NE(result.error().message.find(c.fragment), std::string::npos) << c.name << ": " << result.error().message;
    }
}

TEST(AskRecords, ResponseNeverLeavesAMemberOut) {
    records::AskVelmResponse question{"Answer", "question", "high", std::nullopt, false, std::nullopt, {}, {"question_pattern"}};
    EXPECT_EQ(core::record::to_text(question),
              R"({"content":"Answer","responseType":"question","confidence":"high","modifiedNotes":null,)"
              R"("isFullRewrite":false,"clarifyOptions":null,"sourceChunks":[],"matchedRules":["question_pattern"]})");
    records::AskVelmResponse clarify{"Choose", "clarify", "low", std::nullopt, false,
                                     std::vector<records::ClarifyOption>{{"Answer a question", "question"}},
                                     {{"c1", 2, "text", 0.3F, std::nullopt}}, {}};
    const Json written = core::record::to_json(clarify);
    EXPECT_EQ(written["clarifyOptions"], Json::parse(R"([{"label":"Answer a question","intent":"question"}])"));
    EXPECT_EQ(core::to_compact_text(written["sourceChunks"][0]),
              R"({"chunkId":"c1","chunkIndex":2,"textContent":"text","similarityScore":0.3,"metadata":null})");
}

}  // namespace
}  // namespace velmaris::rag

// The schedule import: the conversions of the model's entries, the request
// it sends, the key it chooses, and how each kind of reply is judged,
// against the fake generative-language service.
#include <gtest/gtest.h>

#include "api/generative_language.hpp"
#include "api/schedule_import.hpp"
#include "database/repositories/setting.hpp"
#include "fakes/generative_language_fake.hpp"
#include "support/log_capture.hpp"
#include "unit/api/school_fixture.hpp"

namespace velmaris::api::schedule_import {
namespace {

using core::Json;

TEST(ScheduleConversions, TwelveHourTimes) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"8:00 AM", "08:00"},
        {"1:30 PM", "13:30"},
        {"12:00 AM", "00:00"},
        {"12:45 PM", "12:45"},
        {"  9:5 am ", "09:05"},
        {"11:59PM", "23:59"},
        {"+7:00 pm", "19:00"},
        {"8:00", "Time '8:00' missing AM/PM suffix"},
        {"8:00 A.M.", "Time '8:00 A.M.' missing AM/PM suffix"},
        {"8 AM", "Time '8 AM' not in H:MM format"},
        {"8:00:00 AM", "Time '8:00:00 AM' not in H:MM format"},
        {"x:00 AM", "Invalid hour in 'x:00 AM'"},
        {"8: 00 AM", "Invalid minute in '8: 00 AM'"},
        {"13:00 PM", "Time '13:00 PM' out of range"},
        {"0:30 AM", "Time '0:30 AM' out of range"},
        {"8:60 am", "Time '8:60 am' out of range"},
        {"99999999999:00 AM", "Invalid hour in '99999999999:00 AM'"},
    };
    for (const auto& [input, expected] : cases) {
        const auto parsed = parse_12h_time(input);
        EXPECT_EQ(parsed ? *parsed : parsed.error().message, expected) << input;
    }
}

TEST(ScheduleConversions, EnglishDayNamesOnly) {
    EXPECT_EQ(day_name_to_weekday("Monday").value(), 1);
    EXPECT_EQ(day_name_to_weekday("MONDAY").value(), 1);
    EXPECT_EQ(day_name_to_weekday("Sunday").value(), 0);
    EXPECT_EQ(day_name_to_weekday("saturday").value(), 6);
    for (const std::string day : {"Mon", " Monday", "Montag"})
        EXPECT_EQ(day_name_to_weekday(day).error().message, "Unknown day name: '" + day + "'");
}

TEST(ScheduleRequest, BodyCarriesTheInstructionImageAndSchema) {
    EXPECT_EQ(kExtractionInstruction.size(), 855u);
    const auto body = Json::parse(build_request_body("image/png", {0xff, 0x00, 0x10, 'M'}));
    EXPECT_EQ(body["system_instruction"]["parts"][0]["text"], std::string(kExtractionInstruction));
    const auto& parts = body["contents"][0]["parts"];
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["inline_data"]["mime_type"], "image/png");
    EXPECT_EQ(parts[0]["inline_data"]["data"], "/wAQTQ==");
    EXPECT_EQ(parts[1]["text"], "Extract all classes from this schedule image.");
    const auto& config = body["generationConfig"];
    EXPECT_EQ(config["response_mime_type"], "application/json");
    const auto& items = config["response_schema"]["properties"]["classes"]["items"];
    EXPECT_EQ(items["required"].dump(),
              R"(["course_name","instructor","day","start_time","end_time","location"])");
    EXPECT_EQ(items["properties"]["day"]["enum"][6], "Sunday");
    EXPECT_EQ(items["properties"]["location"].dump(), R"({"type":"STRING"})");
    EXPECT_EQ(config["response_schema"]["required"].dump(), R"(["classes"])");
    EXPECT_EQ(Json::parse(build_request_body("x", {}))["contents"][0]["parts"][0]["inline_data"]["data"], "");
    EXPECT_EQ(status_text(429), "429 Too Many Requests");
    EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

class ScheduleImportTest : public api::testing::SchoolFixture {
protected:
    ScheduleImportTest() { app_.app().state().manage(setup_); }
    velmaris::testing::HeadlessApp::Reply import(const std::string& extra = "") {
        return app_.invoke("api_school_import_schedule_from_image",
                           json(R"({"imageBytes":[137,80,78,71],"mediaType":"image/png")" + extra + "}"));
    }
    std::string import_error(const std::string& extra = "") {
        const auto reply = import(extra);
        EXPECT_FALSE(reply.ok) << reply.value.dump();
        return reply.value.is_string() ? reply.value.get<std::string>() : reply.value.dump();
    }
    static std::string entry(const std::string& day, const std::string& start = "9:00 AM") {
        return R"({"course_name":"Chemistry","instructor":"","day":")" + day + R"(","start_time":")" + start +
               R"(","end_time":"10:15 AM","location":"Room 4","confidence":0.9})";
    }

    static constexpr const char* kFallback = "AIzaFallbackKeyFallbackKeyFallbackKey12";
    static constexpr std::chrono::milliseconds kLimit{400};  // the program's is 60 s
    velmaris::testing::FakeGenerativeLanguage fake_;
    std::shared_ptr<ScheduleImportSetup> setup_ = std::make_shared<ScheduleImportSetup>(
        ScheduleImportSetup{std::make_shared<GenerativeLanguageService>(fake_.base_url() + "/", kLimit), kFallback});
};

TEST_F(ScheduleImportTest, GoodReplyBecomesTheClassList) {
    velmaris::testing::LogCapture logs;
    fake_.reply_with_model_text(R"({"classes":[)" + entry("Monday") + "," + entry("Wednesday", "1:30 PM") + "," +
                                 entry("friday", "12:00 PM") + "]}");
    const auto reply = import(R"(,"apiKey":"  AIzaPageKey \n")");
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    ASSERT_EQ(reply.value.size(), 3u);
    EXPECT_EQ(reply.value[0].dump(), R"({"courseName":"Chemistry","instructor":"","weekday":1,"start":"09:00",)"
                                     R"("end":"10:15","location":"Room 4"})");
    EXPECT_EQ(reply.value[1]["start"], "13:30");
    EXPECT_EQ(reply.value[2]["weekday"], 5);
    EXPECT_EQ(reply.value[2]["start"], "12:00");

    const auto calls = fake_.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "/v1beta/models/gemini-2.5-flash-lite:generateContent");
    EXPECT_EQ(calls[0].content_type, "application/json");
    EXPECT_EQ(calls[0].key, "AIzaPageKey");
    EXPECT_EQ(Json::parse(calls[0].body)["contents"][0]["parts"][0]["inline_data"]["data"], "iVBORw==");
    EXPECT_TRUE(logs.contains("api_school_import_schedule_from_image: 4 bytes, type=image/png"));
    EXPECT_TRUE(logs.contains("Successfully extracted 3 class entries from schedule image"));
    EXPECT_FALSE(logs.contains("AIzaPageKey"));
}

TEST_F(ScheduleImportTest, KeyComesFromTheArgumentThenTheStoredKeyThenTheFallback) {
    for (int i = 0; i < 4; ++i) fake_.reply_with_model_text(R"({"classes":[)" + entry("Monday") + "]}");
    import(R"(,"apiKey":"   ")");
    ASSERT_TRUE(database::repositories::SettingsRepository::save_api_key(db_.pool(), "google", " AIzaStored "));
    import(R"(,"apiKey":"")");
    import(R"(,"apiKey":"AIzaGiven")");
    ASSERT_TRUE(database::repositories::SettingsRepository::save_api_key(db_.pool(), "google", "  "));
    import();
    const auto calls = fake_.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].key, kFallback);
    EXPECT_EQ(calls[1].key, "AIzaStored");
    EXPECT_EQ(calls[2].key, "AIzaGiven");
    EXPECT_EQ(calls[3].key, kFallback);

    setup_->fallback_key.clear();
    EXPECT_EQ(import_error(), "No Google API key is configured");
    EXPECT_EQ(fake_.calls().size(), 4u);
}

TEST_F(ScheduleImportTest, EachFailingReplyHasItsText) {
    struct Case {
        std::function<void()> script;
        std::string text;
    };
    const auto model = [this](const std::string& text) { return [this, text] { fake_.reply_with_model_text(text); }; };
    const std::vector<Case> cases{
        {[this] { fake_.reply(429, R"({"error":{"code":429,"status":"RESOURCE_EXHAUSTED"}})"); },
         R"(Google API returned error 429 Too Many Requests: {"error":{"code":429,"status":"RESOURCE_EXHAUSTED"}})"},
        {[this] { fake_.reply(400, "API key not valid"); }, "Google API returned error 400 Bad Request: API key not valid"},
        {[this] { fake_.reply(200, R"({"error":{"message":"Quota exceeded for quota metric"},"candidates":[]})"); },
         "Google API error: Quota exceeded for quota metric"},
        {[this] { fake_.reply(200, R"({"candidates":[]})"); }, "No content in API response"},
        {[this] { fake_.reply(200, R"({"candidates":null})"); }, "No content in API response"},
        {[this] { fake_.reply(200, R"({"candidates":[{"content":{"parts":[{},{"text":"{}"}]}}]})"); },
         "No content in API response"},
        {[this] { fake_.reply(200, "<html>"); }, "Failed to parse API response: "},
        {[this] { fake_.break_off_body(); }, "Failed to parse API response: request to 127.0.0.1:"},
        {[this] { fake_.stall(std::chrono::seconds(3)); }, "Failed to reach Google API: request to 127.0.0.1:"},
        {model("```json\n{\"classes\":[]}\n```"), "Failed to parse extracted schedule: "},
        {model(R"({"classes":[]})"), "No classes found in the image. Try a clearer screenshot of your schedule."},
        {model(R"({"classes":[{"course_name":"A","instructor":"","day":"Monday","start_time":"9:00 AM",)"
               R"("end_time":"10:00 AM"}]})"),
         "Failed to parse extracted schedule: missing field `location`"},
        {model(R"({"classes":[)" + entry("Monday") + "," + entry("Tuesday") + "," + entry("Funday", "25:00") + "]}"),
         "Unknown day name: 'Funday'"},
        {model(R"({"classes":[)" + entry("Monday", "9:00") + "]}"), "Time '9:00' missing AM/PM suffix"},
    };
    velmaris::testing::LogCapture logs;
    for (const auto& c : cases) {
        c.script();
        const auto text = import_error(R"(,"apiKey":"AIzaSecret")");
        EXPECT_TRUE(text.starts_with(c.text)) << text;
    }
    EXPECT_TRUE(logs.contains("Gemini API error 429 Too Many Requests: "));
    EXPECT_TRUE(logs.contains("Gemini API request failed: request to 127.0.0.1:"));
    EXPECT_TRUE(logs.contains("Day conversion error: Unknown day name: 'Funday'"));
    EXPECT_TRUE(logs.contains("Time conversion error for start '9:00': Time '9:00' missing AM/PM suffix"));
    EXPECT_FALSE(logs.contains("AIzaSecret"));
}

TEST_F(ScheduleImportTest, KeyTravelsEncodedAndAnUnreachableServiceIsReported) {
    fake_.reply_with_model_text(R"({"classes":[)" + entry("Monday") + "]}");
    ASSERT_TRUE(import(R"(,"apiKey":"AIza&alt=sse#x")").ok);
    EXPECT_EQ(fake_.calls().at(0).key, "AIza&alt=sse#x");

    setup_->service = std::make_shared<GenerativeLanguageService>("http://127.0.0.1:1", kLimit);
    const auto text = import_error(R"(,"apiKey":"AIzaSecret")");
    EXPECT_TRUE(text.starts_with("Failed to reach Google API: request to 127.0.0.1:1 failed: ")) << text;
    EXPECT_EQ(text.find("AIzaSecret"), std::string::npos);
}

TEST_F(ScheduleImportTest, ArgumentsAreCheckedBeforeAnyCall) {
    for (const std::string args : {R"({"imageBytes":"iVBORw==","mediaType":"image/png"})",
                                   R"({"imageBytes":[256],"mediaType":"image/png"})",
                                   R"({"imageBytes":[1.5],"mediaType":"image/png"})", R"({"imageBytes":[1]})"}) {
        const auto reply = app_.invoke("api_school_import_schedule_from_image", json(args));
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(reply.value.get<std::string>().starts_with("invalid args `")) << reply.value.dump();
    }
    EXPECT_TRUE(fake_.calls().empty());
}

}  // namespace
}  // namespace velmaris::api::schedule_import

// The re-clean and batch commands on a migrated database with a scripted
// cleaning engine: batch cutting, writes by row id, the switch-off answers.
#include <gtest/gtest.h>

#include <regex>

#include "state.hpp"
#include "support/headless_app.hpp"
#include "support/migrated_database.hpp"
#include "support/sql_probe.hpp"
#include "transcript_cleaning/batch.hpp"

namespace velmaris::transcript_cleaning {
namespace {

using core::Json;

// Installs app state over the migrated database, adds one meeting and a scripted engine. The
// destructor clears the engine so it does not carry into other tests.
class CleaningCommandsTest : public ::testing::Test, public velmaris::testing::SqlProbe {
protected:
    CleaningCommandsTest() {
        h.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()}));
        run("INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m1', 'Sync', '2026-06-01T09:00:00+00:00', "
            "'2026-06-01T09:00:00+00:00')");
        // Echoes each segment of the message back with "!" appended.
        set_cleaning_engine([this](std::string_view, std::string_view, std::string_view user) {
            // Each user message is recorded, so tests can count engine calls and read what was
            // sent.
            messages.emplace_back(user);
            Json reply = Json::array();
            const std::string text(user);
            // Captures the index and the one-line text of each "[n] text" line in the message.
            const std::regex line(R"(\[(\d+)\] ([^\n]*))");
            for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
                reply.push_back({{"index", std::stoi((*it)[1])}, {"cleaned_text", (*it)[2].str() + "!"}});
            }
            // An extra entry whose index no segment was sent with.
            reply.push_back({{"index", 7}, {"cleaned_text", "outside the batch"}});
            return core::Result<std::string>(reply.dump());
        });
    }
    ~CleaningCommandsTest() override { set_cleaning_engine({}); }
    const database::sql::Pool& pool() const override { return db_.pool(); }

    // sequence may be null; start fills audio_start_time.
    void add_segment(const std::string& id, std::optional<std::int64_t> sequence, const std::string& text,
                     double start) const {
        run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, sequence_id, audio_start_time) VALUES "
            "(?, 'm1', ?, '00:00', ?, ?)",
            id, text, sequence, start);
    }
    // Saves a full cleaning config through the command, so the commands under test read it just as
    // they do in use.
    void set_batch_size(int size, bool enabled = true) {
        Json config = {{"enabled", enabled}, {"model_name", "m"}, {"batch_size", size}, {"batch_timeout_seconds", 15},
                       {"dictionary", Json::array()}, {"context_prompt", ""}};
        ASSERT_TRUE(h.invoke("api_save_cleaning_config", {{"configData", config}}).ok);
    }
    std::optional<std::string> cleaned(const std::string& id) const {
        return text("SELECT cleaned_text FROM transcripts WHERE id = ?", id);
    }

    velmaris::testing::MigratedDatabase db_;
    velmaris::testing::HeadlessApp h;
    std::vector<std::string> messages;
};

// Twelve rows with a batch size of five make three engine calls. The two unnumbered rows form the
// last batch, late-a (start 11) before late-b (start 20), indexed [0] and [1] within that batch.
// Each result is written to cleaned_text by row id, and transcript stays unchanged. The reply is
// 12.
TEST_F(CleaningCommandsTest, RecleanCutsBatchesAndWritesEachRowById) {
    // Two rows without a sequence number: keyed by sequence they would collide.
    for (int i = 0; i < 10; ++i) add_segment("r" + std::to_string(i), i, "seg" + std::to_string(i), i);
    add_segment("late-b", std::nullopt, "unnumbered b", 20);
    add_segment("late-a", std::nullopt, "unnumbered a", 11);
    set_batch_size(5);
    auto reply = h.invoke("api_reclean_meeting", {{"meetingId", "m1"}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value, 12);
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_NE(messages[2].find("[0] unnumbered a\n[1] unnumbered b\n"), std::string::npos);
    EXPECT_EQ(cleaned("r0"), "seg0!");
    EXPECT_EQ(cleaned("r9"), "seg9!");
    EXPECT_EQ(cleaned("late-a"), "unnumbered a!");
    EXPECT_EQ(cleaned("late-b"), "unnumbered b!");
    EXPECT_EQ(text("SELECT transcript FROM transcripts WHERE id = 'r0'"), "seg0");
}

// A batch size of zero or less sends all seven rows in one call.
TEST_F(CleaningCommandsTest, ABatchSizeOfZeroOrBelowIsOneBatch) {
    for (int i = 0; i < 7; ++i) add_segment("r" + std::to_string(i), i, "seg" + std::to_string(i), i);
    for (const int size : {0, -1}) {
        messages.clear();
        set_batch_size(size);
        EXPECT_EQ(h.invoke("api_reclean_meeting", {{"meetingId", "m1"}}).value, 7) << size;
        EXPECT_EQ(messages.size(), 1U) << size;
    }
}

// With no segments, a re-clean returns 0. With cleaning disabled, re-clean is an error and the
// batch command returns an empty list. None of these reach the engine.
TEST_F(CleaningCommandsTest, SwitchedOffOrEmptyMeansNoEngineCall) {
    EXPECT_EQ(h.invoke("api_reclean_meeting", {{"meetingId", "m1"}}).value, 0);
    set_batch_size(5, false);
    add_segment("r0", 0, "seg0", 0);
    auto reply = h.invoke("api_reclean_meeting", {{"meetingId", "m1"}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "Transcript cleaning is disabled");
    Json request = {{"segments", Json::array({{{"index", 4}, {"text", "hello"}}})}};
    EXPECT_EQ(h.invoke("api_clean_transcript_batch", {{"request", request}}).value, Json::array());
    EXPECT_TRUE(messages.empty());
}

// The batch command returns the engine's list as parsed, including the extra index 7 entry. The
// message has no dictionary or context section, only the segment line.
TEST_F(CleaningCommandsTest, BatchCommandAnswersTheListUnstoredWithConfigFallbacks) {
    Json request = {{"segments", Json::array({{{"index", 4}, {"text", "hello there"}}})}, {"dictionary", Json::array()}};
    auto reply = h.invoke("api_clean_transcript_batch", {{"request", request}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(reply.value, Json::parse(R"([{"index":4,"cleaned_text":"hello there!"},)"
                                       R"({"index":7,"cleaned_text":"outside the batch"}])"));
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], "Transcript segments to clean:\n[4] hello there\n");
}

}  // namespace
}  // namespace velmaris::transcript_cleaning

/*
 * Implements ApiTest's helpers. The constructor places an AppState over the migrated database's
 * manager into the headless app, as the database set-up does, so that commands reach the file. ok
 * and error invoke a command, mark the test failed when the command went unhandled or ended the
 * wrong way, and return its answer. add_meeting and add_segment insert rows directly.
 */
#include "api_fixture.hpp"

#include "core/uuid.hpp"
#include "state.hpp"

namespace velmaris::api::testing {

ApiTest::ApiTest() {
    h.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()}));
}

core::Json ApiTest::ok(const std::string& name, core::Json args) {
    auto reply = h.invoke(name, std::move(args));
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_TRUE(reply.ok) << name << ": " << core::to_compact_text(reply.value);
    return reply.value;
}

std::string ApiTest::error(const std::string& name, core::Json args) {
    auto reply = h.invoke(name, std::move(args));
    EXPECT_TRUE(reply.handled) << name;
    EXPECT_FALSE(reply.ok) << name << " succeeded: " << core::to_compact_text(reply.value);
    // A string answer is returned as it is, and any other answer as compact JSON text.
    return reply.value.is_string() ? reply.value.get<std::string>() : core::to_compact_text(reply.value);
}

void ApiTest::add_meeting(std::string_view id, std::string_view title, std::string_view created_at,
                          std::optional<std::string> tags, std::string_view status) const {
    run("INSERT INTO meetings (id, title, created_at, updated_at, tags, status) VALUES (?, ?, ?, ?, ?, ?)", id, title,
        created_at, created_at, tags, status);
}

void ApiTest::add_segment(std::string_view meeting_id, std::string_view text, std::optional<double> start,
                          std::optional<double> end, std::optional<std::int64_t> sequence,
                          std::optional<std::string> speaker) const {
    // Each row gets a fresh "t-" id, so repeated segments never collide, and its timestamp is
    // fixed at '00:00'.
    run("INSERT INTO transcripts (id, meeting_id, transcript, timestamp, audio_start_time, audio_end_time, "
        "sequence_id, speaker_id) VALUES (?, ?, ?, '00:00', ?, ?, ?, ?)",
        "t-" + core::new_uuid_v4(), meeting_id, text, start, end, sequence, speaker);
}

}  // namespace velmaris::api::testing

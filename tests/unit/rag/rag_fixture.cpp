/*
 * Builds the shared fixture for the question tests: an app state over a migrated database, the
 * fake providers set as the global endpoints, a bag-of-words embedding source, and two meetings
 * whose transcripts are stored as raw rows. index then chunks a meeting through the chunking
 * command and writes a five-number embedding for each stored chunk, so questions and chunks are
 * compared in the same space. The destructor clears the embedding source and the endpoints, since
 * both are process-wide settings that would otherwise carry into later tests.
 */
#include "rag_fixture.hpp"

#include <cmath>

#include "database/repositories/setting.hpp"
#include "rag/search.hpp"
#include "state.hpp"

namespace velmaris::rag::testing {

// Each topic word adds one to its slot, then the vector is scaled to unit length, e.g. "budget
// budget hiring" gives (2,1,0,0,0)/√5. Text with no topic word stays all zeros because the
// division is skipped.
std::vector<float> BagOfWords::vector_of(std::string_view text) {
    static const std::vector<std::string> topics{"budget", "hiring", "launch", "travel", "design"};
    std::vector<float> v(topics.size());
    for (const auto& token : tokenize(text))
        for (std::size_t i = 0; i < topics.size(); ++i)
            if (token == topics[i]) v[i] += 1;
    float length = 0;
    for (float x : v) length += x * x;
    if (length > 0)
        for (float& x : v) x /= std::sqrt(length);
    return v;
}

namespace {

// Every sentence names the topic once, so a chunk's vector points along that topic's axis.
std::string sentences(std::string_view topic, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "Point " + std::to_string(i) + " on the " + std::string(topic) + " came from the team lead today. ";
    return text;
}

}  // namespace

TwoMeetings::TwoMeetings() {
    h.app().state().manage(std::make_shared<shell::AppState>(shell::AppState{db_.manager()}));
    summary::set_provider_endpoints(fake.endpoints());
    set_embedding_source(std::make_shared<BagOfWords>());
    // alpha holds far more hiring than budget text, so its later chunks carry hiring only.
    alpha = sentences("budget", 14) + sentences("hiring", 40);
    beta = sentences("launch", 20);
    add_meeting("alpha", alpha);
    add_meeting("beta", beta);
    use_provider("openai");
    EXPECT_TRUE(database::repositories::SettingsRepository::save_api_key(pool(), "openai", kApiKey));
}

TwoMeetings::~TwoMeetings() {
    set_embedding_source(nullptr);
    summary::set_provider_endpoints({});
}

void TwoMeetings::add_meeting(const std::string& id, const std::string& transcript) const {
    run("INSERT INTO meetings (id, title, created_at, updated_at, is_private) VALUES (?, ?, '2026-06-01T09:00:00+00:00', "
        "'2026-06-01T09:00:00+00:00', 0)",
        id, id);
    run("INSERT INTO transcript_chunks (meeting_id, meeting_name, transcript_text, model, model_name, created_at) "
        "VALUES (?, ?, ?, 'm', 'm', '2026-06-01')",
        id, id, transcript);
}

// Stores embedding_dimensions 5 to match the length of the bag-of-words vector.
void TwoMeetings::index(const std::string& id) {
    auto reply = h.invoke("rag_chunk_meeting", {{"meetingId", id}});
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    auto rows = pool().fetch_all("SELECT id, text_content FROM meeting_chunks WHERE meeting_id = ?", id);
    ASSERT_TRUE(rows);
    for (const auto& row : *rows) {
        const auto blob = embedding_to_bytes(BagOfWords::vector_of(row.get<std::string>(1).value()));
        run("UPDATE meeting_chunks SET embedding = ?, embedding_model = 'bag', embedding_dimensions = 5 WHERE id = ?",
            blob, row.get<std::string>(0).value());
    }
}

std::vector<std::string> TwoMeetings::chunk_texts(const std::string& id) const {
    std::vector<std::string> out;
    // Ordered by chunk_index so back() is the meeting's last chunk; value() throws if the query
    // failed.
    auto rows = pool().fetch_all("SELECT text_content FROM meeting_chunks WHERE meeting_id = ? ORDER BY chunk_index", id);
    for (const auto& row : rows.value()) out.push_back(row.get<std::string>(0).value());
    return out;
}

void TwoMeetings::use_provider(const std::string& provider) const {
    EXPECT_TRUE(database::repositories::SettingsRepository::save_model_config(pool(), provider, "model-x", "base",
                                                                              std::nullopt));
}

// Joins the target and body of each request the fake received, in arrival order.
std::string TwoMeetings::all_requests() const {
    std::string out;
    for (const auto& r : fake.requests()) out += r.target + "\n" + r.body + "\n";
    return out;
}

}  // namespace velmaris::rag::testing

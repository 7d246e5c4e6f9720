// The meeting page and the dashboard in the program's own window with the
// real built page: a stored meeting with notes opens with its title, its
// transcript and its notes in the block editor, the dashboard shows its
// cards, and the web view reports no page problem on the way.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <optional>
#include <sstream>

#include "core/json.hpp"
#include "core/log.hpp"
#include "core/log_file_sink.hpp"
#include "database/models.hpp"
#include "framework/gtk/facilities.hpp"
#include "harness.hpp"
#include "lib/run.hpp"
#include "screen_check.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A meeting with two segments and completed notes, written as the core stores them.
bool seed_meeting(const fs::path& database) {
    // One timestamp serves every row. The transcript segments end at 20 s and 125 s, which the
    // meeting screen shows as "2m 5s". The notes markdown contains "forty thousand", the text the
    // meeting step waits for.
    const auto now = database::DateTimeUtc::now().to_sql_text();
    const std::string notes = R"({"generated_at":")" + now +
                              R"(","markdown":"# Launch review\n\n- Budget agreed at forty thousand"})";
    std::ostringstream sql;
    sql << "INSERT INTO meetings (id, title, created_at, updated_at, is_private) VALUES ('gtk-m1', 'Launch review', '"
        << now << "', '" << now << "', 0);"
        << "INSERT INTO transcripts (id, meeting_id, transcript, timestamp, audio_start_time, audio_end_time) VALUES "
        << "('g1', 'gtk-m1', 'We agreed the launch budget.', '" << now << "', 0, 20),"
        << "('g2', 'gtk-m1', 'Dana sends the slides on Friday.', '" << now << "', 20, 125);"
        << "INSERT INTO summary_processes (meeting_id, status, created_at, updated_at, result, end_time) VALUES "
        << "('gtk-m1', 'completed', '" << now << "', '" << now << "', '" << notes << "', '" << now << "');"
        << "INSERT INTO transcript_chunks (meeting_id, meeting_name, transcript_text, model, model_name, created_at) "
        << "VALUES ('gtk-m1', 'Launch review', 'x', 'openai', 'gpt-4o', '" << now << "');";
    // Any SQL failure is added to the running test by run_sql_on_file itself.
    return run_sql_on_file(database, sql.str());
}

// Once the Dashboard heading exists, returns the body text and the number of elements carrying
// data-stat; the test expects 4.
constexpr const char* kDashboardProbe = R"((() => {
  const h = [...document.querySelectorAll('h1')].find((x) => x.textContent.trim() === 'Dashboard');
  if (!h) return null;
  return { text: document.body.innerText, cards: document.querySelectorAll('[data-stat]').length };
})())";

constexpr const char* kOpenMeeting = R"((() => {
  history.pushState(null, '', '/meeting-details?id=gtk-m1');
  dispatchEvent(new PopStateEvent('popstate'));
  return true;
})())";

// Waits until both the block editor and the transcript view exist. It then returns their text, the
// editor's contenteditable attribute, the duration label and the editor's size.
constexpr const char* kMeetingProbe = R"((() => {
  const editor = document.querySelector('[data-testid="summary-editor"] .bn-editor');
  const transcript = document.querySelector('[data-testid="transcript-view"]');
  if (!editor || !transcript) return null;
  const box = editor.getBoundingClientRect();
  return { title: document.querySelector('h1')?.innerText ?? '', transcript: transcript.innerText,
           notes: editor.innerText, editable: editor.getAttribute('contenteditable'),
           duration: document.querySelector('[data-testid="meeting-duration"]')?.textContent ?? '',
           width: box.width, height: box.height };
})())";

// Declared ahead because on_result passes it to WebKit, while its definition needs
// MeetingScreenCheck to be complete.
void on_text(GObject* view, GAsyncResult* result, gpointer data);

// Steps driven by a 200 ms GLib timeout during shell::run: dashboard, store the meeting, navigate,
// then probe the meeting screen until the notes are filled in.
struct MeetingScreenCheck {
    enum class Step { Dashboard, Opening, Meeting, Done } step = Step::Dashboard;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 45s;
    fs::path database;
    WebKitWebView* view = nullptr;
    bool evaluating = false;
    std::optional<core::Json> dashboard;
    std::optional<core::Json> meeting;
    std::string failure;
    std::string last_text;  // what the page showed at the last look, for a failure message

    void finish(std::string why = {}) {
        failure = std::move(why);
        step = Step::Done;
        std::raise(SIGTERM);
    }

    // evaluating is set before the script starts and cleared in on_result, so tick starts at most
    // one probe at a time.
    void evaluate(const char* script) {
        evaluating = true;
        webkit_web_view_evaluate_javascript(view, script, -1, nullptr, nullptr, nullptr, on_result, this);
    }

    static gboolean tick(gpointer data) {
        auto* self = static_cast<MeetingScreenCheck*>(data);
        if (self->step == Step::Done) return G_SOURCE_CONTINUE;
        // The deadline is checked before the evaluating test, so a probe that never completes
        // still ends the check after 45 s.
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish("the screens did not appear within 45 s (step " + std::to_string(static_cast<int>(self->step)) +
                         "): " + self->last_text);
            return G_SOURCE_CONTINUE;
        }
        if (self->evaluating) return G_SOURCE_CONTINUE;
        if (!self->view && !(self->view = find_main_view())) return G_SOURCE_CONTINUE;
        switch (self->step) {
            case Step::Dashboard: self->evaluate(kDashboardProbe); break;
            case Step::Opening: self->evaluate(kOpenMeeting); break;
            case Step::Meeting: self->evaluate(kMeetingProbe); break;
            case Step::Done: break;
        }
        return G_SOURCE_CONTINUE;
    }

    static void on_result(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<MeetingScreenCheck*>(data);
        self->evaluating = false;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        std::optional<core::Json> answer;
        if (value && (jsc_value_is_object(value) || jsc_value_is_boolean(value))) {
            gchar* json = jsc_value_to_json(value, 0);
            answer = core::Json::parse(json);
            g_free(json);
        }
        if (value) g_object_unref(value);
        // An empty or null answer keeps the current step and fetches the body text, so a timeout
        // message can show what the page last displayed.
        if (!answer || answer->is_null()) {
            webkit_web_view_evaluate_javascript(self->view, "document.body.innerText", -1, nullptr, nullptr, nullptr,
                                                on_text, self);
            return;
        }
        switch (self->step) {
            case Step::Dashboard:
                self->dashboard = answer;
                // The dashboard answer is kept before storing, so it reflects the page before the
                // new meeting exists.
                if (!seed_meeting(self->database)) return self->finish("the meeting could not be stored");
                self->step = Step::Opening;
                break;
            case Step::Opening: self->step = Step::Meeting; break;
            case Step::Meeting:
                // The editor can appear before its content; only notes containing the seeded text
                // end the check, otherwise the next tick probes again.
                if (answer->at("notes").get<std::string>().find("forty thousand") == std::string::npos) return;
                self->meeting = answer;
                self->finish();
                break;
            case Step::Done: break;
        }
    }
};

void on_text(GObject* view, GAsyncResult* result, gpointer data) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    // A failed evaluation leaves the previous last_text in place.
    if (!value) return;
    gchar* text = jsc_value_to_string(value);
    static_cast<MeetingScreenCheck*>(data)->last_text = text ? text : "";
    g_free(text);
    g_object_unref(value);
}

// Collects lines logged by the web view at error level; a log file that does not exist yields no
// lines.
std::vector<std::string> page_problem_lines(const fs::path& log) {
    std::vector<std::string> lines;
    if (!fs::exists(log)) return lines;
    std::istringstream text(read_file(log));
    for (std::string line; std::getline(text, line);)
        if (line.find("[app_lib::gtk::web]") != std::string::npos && line.find("[ERROR]") != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(MeetingScreen, StoredMeetingOpensWithTranscriptAndNotesInTheRealWindow) {
    const auto page = built_page_folder();
    if (!fs::exists(page / "index.html")) GTEST_SKIP() << "the page is not built: " << page;
    prepare_gtk_environment();
    TempDir root("velmaris-meeting-screen");
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);
    const auto logs = root.path() / "logs";
    auto sink = core::log::RotatingFileSink::open(logs, "velmaris");
    ASSERT_TRUE(sink) << sink.error().message;
    core::log::add_sink(*sink);

    auto config = program_config();
    const auto paths = core::Paths::rooted_at(root.path(), config.identifier);
    MeetingScreenCheck check;
    check.database = *paths.app_data_dir() / "meeting_minutes.sqlite";
    // The ticks are registered before the program starts so that its main loop runs them from the
    // first iteration.
    const guint ticks = g_timeout_add(200, MeetingScreenCheck::tick, &check);
    SignedInSession session(config, paths);
    const int code = shell::run({{"velmaris"}, root.path().string(), std::move(config), paths,
                                 framework::gtk::make_gtk_facilities});
    g_source_remove(ticks);
    core::log::remove_sink(*sink);

    EXPECT_EQ(code, 0);
    ASSERT_EQ(check.failure, "");
    ASSERT_TRUE(check.dashboard && check.meeting);
    // The count of elements carrying data-stat that the dashboard probe returned.
    EXPECT_EQ(check.dashboard->at("cards").get<int>(), 4);
    EXPECT_NE(check.dashboard->at("text").get<std::string>().find("Recent Meetings"), std::string::npos);
    const auto& meeting = *check.meeting;
    EXPECT_NE(meeting.at("title").get<std::string>().find("Launch review"), std::string::npos);
    EXPECT_NE(meeting.at("transcript").get<std::string>().find("Dana sends the slides on Friday."), std::string::npos);
    // 125 s, the end of the last transcript segment, shown as 2 minutes 5 seconds.
    EXPECT_EQ(meeting.at("duration").get<std::string>(), "2m 5s");
    EXPECT_EQ(meeting.at("editable").get<std::string>(), "true");
    // A height above 10 px shows the editor was actually laid out, not merely present in the
    // document.
    EXPECT_GT(meeting.at("height").get<double>(), 10);
    // Read after run has returned and the sink has been removed, so the log holds everything the
    // run wrote.
    const auto problems = page_problem_lines(logs / "velmaris.log");
    EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace
}  // namespace velmaris::testing

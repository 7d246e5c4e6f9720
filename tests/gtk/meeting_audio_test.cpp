// The meeting's recorded audio in the program's own window: a stored meeting
// whose folder in the recordings folder holds a 3 s AAC recording opens with
// a player that plays it. The window's media stack loads no custom-scheme
// address, so the page reads the recording through the asset scheme and
// plays it from a blob; the player must report the recording's duration.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <optional>
#include <sstream>

#include "audio/recording_folders.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/log_file_sink.hpp"
#include "core/process.hpp"
#include "database/models.hpp"
#include "framework/gtk/facilities.hpp"
#include "harness.hpp"
#include "screen_check.hpp"
#include "lib/run.hpp"

namespace velmaris::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The built UI in ui/dist: under VELMARIS_SOURCE_DIR if set, else three folders up from this
// file's compile-time path (tests/gtk, then tests, then the source root).
fs::path built_page_folder() {
    if (const char* source = std::getenv("VELMARIS_SOURCE_DIR")) return fs::path(source) / "ui" / "dist";
    return fs::path(__FILE__).parent_path().parent_path().parent_path() / "ui" / "dist";
}

bool make_recording(const fs::path& file) {
    core::SpawnOptions options;
    options.stdin_mode = core::Stdio::Null;
    options.stdout_mode = core::Stdio::Null;
    options.stderr_mode = core::Stdio::Null;
    // Generates a 3 s 440 Hz sine tone as AAC; +faststart places the header at the front of the
    // file, where the player reads the duration. True only if ffmpeg exits successfully within 30
    // s.
    auto child = core::Child::start({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
                                     "-c:a", "aac", "-movflags", "+faststart", "-y", file.string()},
                                    options);
    if (!child) return false;
    auto status = child->wait(std::chrono::seconds(30));
    return status && status->success();
}

bool seed_meeting(const fs::path& database, const fs::path& folder) {
    sqlite3* db = nullptr;
    if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) return false;
    sqlite3_busy_timeout(db, 5000);
    const auto now = database::DateTimeUtc::now().to_sql_text();
    sqlite3_stmt* statement = nullptr;
    // ?1 fills both created_at and updated_at; ?2 points the meeting at the folder holding the
    // recording.
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT INTO meetings (id, title, created_at, updated_at, is_private, folder_path) "
                                 "VALUES ('gtk-audio', 'Audio review', ?1, ?1, 0, ?2)",
                                 -1, &statement, nullptr) == SQLITE_OK;
    if (ok) {
        // SQLITE_TRANSIENT makes SQLite copy the strings before the temporaries go away.
        sqlite3_bind_text(statement, 1, now.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, folder.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    if (!ok) ADD_FAILURE() << "seeding failed: " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

// Returns true once an h1 reads exactly "Dashboard", and null before that, so the check keeps
// polling.
constexpr const char* kDashboardProbe = R"((() => {
  const h = [...document.querySelectorAll('h1')].find((x) => x.textContent.trim() === 'Dashboard');
  return h ? true : null;
})())";

// Navigates without reloading: pushState changes the address and the dispatched popstate lets the
// page act on it.
constexpr const char* kOpenMeeting = R"((() => {
  history.pushState(null, '', '/meeting-details?id=gtk-audio');
  dispatchEvent(new PopStateEvent('popstate'));
  return true;
})())";

// Null until the player has read the recording's header or failed.
constexpr const char* kPlayerProbe = R"((() => {
  const audio = document.querySelector('[data-testid="meeting-audio"] audio');
  if (!audio) return null;
  if (audio.error) return { error: audio.error.code, src: audio.currentSrc, mp4: audio.canPlayType('audio/mp4; codecs="mp4a.40.2"'), wav: audio.canPlayType('audio/wav') };
  if (audio.readyState < 1) return null;
  return { duration: audio.duration, src: audio.currentSrc };
})())";

// Steps driven by a 200 ms GLib timeout while shell::run owns the main loop: the dashboard
// appears, the meeting is stored, the page navigates to it, and the player is probed. evaluating
// keeps a second script from starting while one is pending.
struct AudioCheck {
    enum class Step { Dashboard, Opening, Player, Done } step = Step::Dashboard;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + 45s;
    fs::path database;
    fs::path folder;
    WebKitWebView* view = nullptr;
    bool evaluating = false;
    std::optional<core::Json> player;
    std::string failure;

    // An empty reason means success; SIGTERM makes the running program end so shell::run returns,
    // and the test expects exit code 0.
    void finish(std::string why = {}) {
        failure = std::move(why);
        step = Step::Done;
        std::raise(SIGTERM);
    }

    static gboolean tick(gpointer data) {
        auto* self = static_cast<AudioCheck*>(data);
        // When done, or while a script is still running, a tick does nothing but keeps its source
        // alive; the test removes the source after run returns.
        if (self->step == Step::Done || self->evaluating) return G_SOURCE_CONTINUE;
        if (std::chrono::steady_clock::now() > self->deadline) {
            self->finish("the player did not report within 45 s (step " +
                         std::to_string(static_cast<int>(self->step)) + ")");
            return G_SOURCE_CONTINUE;
        }
        // The view is looked up on every tick until one is found, then kept.
        if (!self->view && !(self->view = find_main_view())) return G_SOURCE_CONTINUE;
        const char* script = self->step == Step::Dashboard ? kDashboardProbe
                             : self->step == Step::Opening ? kOpenMeeting
                                                           : kPlayerProbe;
        self->evaluating = true;
        webkit_web_view_evaluate_javascript(self->view, script, -1, nullptr, nullptr, nullptr, on_result, self);
        return G_SOURCE_CONTINUE;
    }

    static void on_result(GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<AudioCheck*>(data);
        self->evaluating = false;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        std::optional<core::Json> answer;
        // Only objects and booleans are converted; null, undefined or a failed evaluation leave
        // answer empty, so the step stays and the next tick repeats the same script.
        if (value && (jsc_value_is_object(value) || jsc_value_is_boolean(value))) {
            gchar* json = jsc_value_to_json(value, 0);
            answer = core::Json::parse(json);
            g_free(json);
        }
        if (value) g_object_unref(value);
        if (!answer || answer->is_null()) return;
        switch (self->step) {
            case Step::Dashboard:
                // Storing waits until the dashboard shows, so the insert runs against the
                // program's already running database; a failed insert ends the check.
                if (!seed_meeting(self->database, self->folder)) return self->finish("the meeting could not be stored");
                self->step = Step::Opening;
                break;
            // The navigation script returns true, so one successful run moves on.
            case Step::Opening: self->step = Step::Player; break;
            case Step::Player:
                // Both an error object and a duration object end the check; the assertions later
                // tell them apart by whether duration is present.
                self->player = answer;
                self->finish();
                break;
            case Step::Done: break;
        }
    }
};

// A window an earlier run left shown would be the one a probe looks through.
void hide_windows() {
    GList* toplevels = gtk_window_list_toplevels();
    // Hiding every toplevel and then pumping 100 ms lets the hides take effect before the next
    // probe looks for a view.
    for (GList* item = toplevels; item; item = item->next) gtk_widget_hide(GTK_WIDGET(item->data));
    g_list_free(toplevels);
    pump_for(100ms);
}

TEST(MeetingAudio, ThePlayerReadsTheRecordingThroughTheAssetScheme) {
    const auto page = built_page_folder();
    // Skips rather than fails when the UI has not been built.
    if (!fs::exists(page / "index.html")) GTEST_SKIP() << "the page is not built: " << page;
    prepare_gtk_environment();
    TempDir root("velmaris-meeting-audio");
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);
    const auto logs = root.path() / "logs";
    // Program logs go to files under the test's temporary root while the test runs.
    auto sink = core::log::RotatingFileSink::open(logs, "velmaris");
    ASSERT_TRUE(sink) << sink.error().message;
    core::log::add_sink(*sink);

    auto config = program_config();
    const auto paths = core::Paths::rooted_at(root.path(), config.identifier);
    AudioCheck check;
    check.database = *paths.app_data_dir() / "meeting_minutes.sqlite";
    // These folders have no Music folder: recordings go to the current folder, kept inside the test's own.
    const auto previous_folder = fs::current_path();
    // Changed before the recordings folder is derived and restored only after run returns, since
    // the program runs in this same process.
    fs::current_path(root.path());
    check.folder = audio::get_default_recordings_folder(paths) / "Audio review_2026-01-01_10-00";
    fs::create_directories(check.folder);
    // The recording has to exist before the program starts, because the meeting points at this
    // folder.
    ASSERT_TRUE(make_recording(check.folder / "audio.mp4"));

    hide_windows();
    // Added before run so the program's main loop services the ticks; check outlives the loop
    // because the source is removed right after run returns.
    const guint ticks = g_timeout_add(200, AudioCheck::tick, &check);
    const int code = shell::run({{"velmaris"}, root.path().string(), std::move(config), paths,
                                 framework::gtk::make_gtk_facilities});
    g_source_remove(ticks);
    hide_windows();
    core::log::remove_sink(*sink);
    fs::current_path(previous_folder);

    EXPECT_EQ(code, 0);
    ASSERT_EQ(check.failure, "");
    ASSERT_TRUE(check.player);
    const auto& player = *check.player;
    EXPECT_TRUE(player.at("src").get<std::string>().starts_with("blob:velmaris-app://localhost/")) << player.dump();
    ASSERT_TRUE(player.contains("duration")) << "the web view did not play the recording: " << player.dump();
    // Allows 0.2 s either side of the 3 s tone that make_recording generates.
    EXPECT_NEAR(player.at("duration").get<double>(), 3.0, 0.2);
}

}  // namespace
}  // namespace velmaris::testing

/*
 * Tests for database setup at application start and for seeding the built-in templates.
 * initialize_database is run on a headless application, and the tests check the database it
 * creates, the defaults it writes, the AppState it places and the first-launch event and log lines
 * it produces. Other cases cover a second start, a legacy database file, a missing data folder and
 * meetings left recording. The seeding tests use a migrated database with no application and check
 * that seeding inserts only missing built-ins and keeps user changes; two more tests parse
 * built-in template JSON directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/runtime.hpp"
#include "database/manager.hpp"
#include "database/repositories/template.hpp"
#include "database/repositories/template_seeding.hpp"
#include "database/setup.hpp"
#include "lib/app_config.hpp"
#include "lib/command_table.hpp"
#include "state.hpp"
#include "summary/templates/builtin.hpp"
#include "support/headless_app.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"

namespace velmaris::database::setup {
namespace {
using namespace std::chrono_literals;
using testing::LogCapture;

// The AppState is dereferenced without a check, so this is used only after initialize_database has
// succeeded.
sql::Pool app_pool(framework::App& app) { return app.state().try_get<shell::AppState>()->db_manager.pool(); }

// Reads the first row and joins its cells with "|". Each cell is tried as text, then as an
// integer, else written "NULL", so an id of 1 and a NULL key give "1|...|NULL". A missing row is
// recorded as a failure and gives an empty string.
std::string text_of(const sql::Pool& pool, const char* sql) {
    auto row = pool.fetch_one(sql);
    EXPECT_TRUE(row.has_value());
    if (!row) return {};
    std::string out;
    for (std::size_t i = 0; i < row->size(); ++i) {
        std::string cell = "NULL";
        if (auto text = row->get<std::optional<std::string>>(i); text && *text) cell = **text;
        else if (auto number = row->get<std::optional<std::int64_t>>(i); number && *number) cell = std::to_string(**number);
        out += (i ? "|" : "") + cell;
    }
    return out;
}

TEST(DatabaseSetup, FirstLaunchCreatesSeedsPlacesStateWritesDefaultsAndAnnounces) {
    testing::HeadlessApp h;
    LogCapture logs;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(initialize_database(h.app()));
    ASSERT_TRUE(h.app().state().has<shell::AppState>());
    const auto pool = app_pool(h.app());
    EXPECT_EQ(text_of(pool, "SELECT id, provider, model FROM transcript_settings"),
              "1|parakeet|parakeet-tdt-0.6b-v3-int8");
    EXPECT_EQ(text_of(pool,
                      "SELECT provider, model, whisperModel, ollamaEndpoint, groqApiKey, openaiApiKey, "
                      "anthropicApiKey, ollamaApiKey, openRouterApiKey, googleApiKey FROM settings"),
              "stonewisp|Ministral-3-Instruct-Q4_K_M.gguf|large-v3|NULL|NULL|NULL|NULL|NULL|NULL|NULL");
    // The row shows six templates, all built-in, none favourite, none yet updated after creation.
    EXPECT_EQ(text_of(pool, "SELECT COUNT(*), SUM(is_builtin), SUM(is_favorite), SUM(created_at = updated_at) "
                            "FROM templates"),
              "6|6|0|6");
    ASSERT_TRUE(h.wait_for_event("first-launch-detected", 3s));
    // The event comes no sooner than 500 ms after setup began.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
    EXPECT_TRUE(h.events("first-launch-detected").front().payload.is_null());
    // The event goes out just before its log line is written.
    const std::string last_line = "Emitted first-launch-detected event - frontend will handle first-launch flow";
    // Polls up to 100 × 20 ms for the final line, because the event can be seen before its log
    // line is written.
    for (int i = 0; i < 100; ++i) {
        const auto so_far = logs.messages_of("app_lib::database::setup");
        if (std::find(so_far.begin(), so_far.end(), last_line) != so_far.end()) break;
        std::this_thread::sleep_for(20ms);
    }
    const auto lines = logs.messages_of("app_lib::database::setup");
    const std::vector<std::string> expected_order = {
        "🎉 First launch detected - auto-initializing fresh database", "Checking if templates need seeding",
        "Fresh database initialized successfully", "🔄 Setting up default models on first launch...",
        "✅ Default transcription config saved: parakeet + parakeet-tdt-0.6b-v3-int8",
        "✅ Default summary config saved: stonewisp + Ministral-3-Instruct-Q4_K_M.gguf",
        "✅ First launch setup complete! Default models configured:",
        "   - Transcription: Parakeet (parakeet-tdt-0.6b-v3-int8)",
        "   - Summary: StoneWisp LLM (Ministral-3-Instruct-Q4_K_M.gguf)",
        "Emitted first-launch-detected event - frontend will handle first-launch flow"};
    // Each search starts at the last match, so the lines must come in this order while other lines
    // may lie between them.
    auto it = lines.begin();
    for (const auto& line : expected_order) {
        it = std::find(it, lines.end(), line);
        ASSERT_NE(it, lines.end()) << "missing or out of order: " << line;
    }
}

TEST(DatabaseSetup, SecondStartTakesTheNormalPathWithoutDefaultsOrEvent) {
    testing::HeadlessApp h;
    ASSERT_TRUE(initialize_database(h.app()));
    // User changes to the settings row show whether a second start rewrites the defaults.
    ASSERT_TRUE(app_pool(h.app()).execute("UPDATE settings SET provider = 'openai', ollamaEndpoint = 'http://x'"));
    // Waiting for the event lets the first start finish its delayed step before a second App opens
    // the same files.
    ASSERT_TRUE(h.wait_for_event("first-launch-detected", 3s));

    // A second start: a new application over the same folders.
    framework::AppOptions options{shell::build_app_config({}), h.app().paths(), shell::command_table(),
                                  [](std::function<void()> t) { core::runtime().spawn(std::move(t)); }};
    framework::App second(std::move(options), h.backend().facilities());
    LogCapture logs;
    ASSERT_TRUE(initialize_database(second));
    EXPECT_TRUE(logs.contains("Database initialized successfully"));
    EXPECT_FALSE(logs.contains("First launch"));
    EXPECT_EQ(text_of(app_pool(second), "SELECT provider, ollamaEndpoint FROM settings"), "openai|http://x");
}

TEST(DatabaseSetup, TakenOverLegacyDatabaseKeepsItsConfiguration) {
    testing::HeadlessApp h;
    {
        testing::TempDir legacy_dir;
        std::optional<DatabaseManager> legacy;
        if (auto opened = DatabaseManager::open(legacy_dir.path())) legacy.emplace(std::move(*opened));
        ASSERT_TRUE(legacy.has_value());
        ASSERT_TRUE(legacy->pool().execute(
            "INSERT INTO settings (id, provider, model, whisperModel, ollamaEndpoint, openaiApiKey) "
            "VALUES ('1', 'openai', 'gpt-4o', 'base', 'http://localhost:11434', 'sk-kept')"));
        ASSERT_TRUE(legacy->pool().execute(
            "INSERT INTO transcript_settings (id, provider, model) VALUES ('1', 'deepgram', 'nova')"));
        legacy.reset();  // the last connection closes and folds the log into the file
        std::filesystem::create_directories(h.app_data());
        // The legacy file is copied under the name the application looks for, so it is taken over
        // instead of a new database being created.
        std::filesystem::copy_file(legacy_dir / "meeting_minutes.sqlite", h.app_data() / "meeting_minutes.db");
    }
    LogCapture logs;
    ASSERT_TRUE(initialize_database(h.app()));
    // Taking over a legacy file still counts as a first launch, but its settings and transcript
    // settings are kept instead of replaced by defaults.
    EXPECT_TRUE(logs.contains("First launch detected"));
    const auto pool = app_pool(h.app());
    EXPECT_EQ(text_of(pool, "SELECT provider, model, whisperModel, ollamaEndpoint, openaiApiKey FROM settings"),
              "openai|gpt-4o|base|http://localhost:11434|sk-kept");
    EXPECT_EQ(text_of(pool, "SELECT provider, model FROM transcript_settings"), "deepgram|nova");
    EXPECT_TRUE(logs.contains("Existing summary config kept"));
}

TEST(DatabaseSetup, UnresolvableDataFolderEndsWithTheConfigurationText) {
    // Without app paths the data folder cannot be resolved, so setup fails with the configuration
    // text and places no AppState.
    framework::App app(framework::AppOptions{shell::build_app_config({}), std::nullopt, shell::command_table(),
                                             [](std::function<void()> t) { core::runtime().spawn(std::move(t)); }},
                       framework::Facilities{});
    const auto status = initialize_database(app);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message,
              "Failed to check first launch status: error with configuration: failed to get app data dir: unknown path");
    EXPECT_FALSE(app.state().has<shell::AppState>());
}

TEST(DatabaseSetup, MeetingsLeftRecordingAreInterruptedBeforeAppStateExists) {
    testing::HeadlessApp h;
    {
        // The manager is closed at the end of this scope, before setup opens the same folder.
        auto manager = DatabaseManager::open(h.app_data());
        ASSERT_TRUE(manager.has_value());
        ASSERT_TRUE(manager->pool().execute(
            "INSERT INTO meetings (id, title, created_at, updated_at, status, auto_summary_state) "
            "VALUES ('m1', 't', 'x', 'x', 'recording', 'running')"));
    }
    ASSERT_TRUE(initialize_database(h.app()));
    // A meeting left recording becomes interrupted and its running auto-summary becomes failed.
    EXPECT_EQ(text_of(app_pool(h.app()), "SELECT status, auto_summary_state FROM meetings"), "interrupted|failed");
}

// ---- seeding ----

class Seeding : public ::testing::Test {
protected:
    // Returns 6 on an empty table, 0 when all six are present and 1 after one built-in row was
    // deleted.
    std::size_t seed() { return seed_builtin_templates(db.manager()); }
    // The id and columns are formatted into the SQL, so only fixed values from these tests are
    // passed.
    std::string row(const char* id, const char* columns = "name, description, is_favorite, is_builtin") {
        return text_of(db.pool(), fmt::format("SELECT {} FROM templates WHERE id = '{}'", columns, id).c_str());
    }
    // Each test gets its own migrated database with no application around it.
    testing::MigratedDatabase db;
};

TEST_F(Seeding, InsertsTheSixInOrderThenChangesNothing) {
    LogCapture logs;
    EXPECT_EQ(seed(), 6u);
    const auto seeded = logs.messages_of("app_lib::database::repositories::template");
    std::vector<std::string> inserted;
    for (const auto& line : seeded)
        if (line.starts_with("\u2713 Seeded built-in template: ")) inserted.push_back(line.substr(30));
    EXPECT_EQ(inserted, (std::vector<std::string>{"daily_standup", "standard_meeting", "project_sync", "retrospective",
                                                  "sales_marketing_client_call", "psychatric_session"}));
    // The summary line is the last one logged by the template repository.
    EXPECT_EQ(seeded.back(), "Seeded 6 new built-in templates, updated 0 existing templates");
    const auto before = text_of(db.pool(), "SELECT group_concat(updated_at) FROM templates");
    LogCapture again;
    EXPECT_EQ(seed(), 0u);
    // A rerun rewrites nothing, so every updated_at stays as it was.
    EXPECT_EQ(text_of(db.pool(), "SELECT group_concat(updated_at) FROM templates"), before);
    EXPECT_TRUE(again.contains("Template 'daily_standup' already up-to-date, skipping"));
    EXPECT_EQ(again.messages_of("app_lib::database::repositories::template").back(),
              "Seeded 0 new built-in templates, updated 0 existing templates");
}

TEST_F(Seeding, StoredContentIsTheShippedTextByteForByte) {
    seed();
    for (const auto& builtin : templates::builtin_templates()) {
        auto stored = repositories::TemplateRepository::get_template(db.pool(), builtin.id);
        ASSERT_TRUE(stored.has_value());
        // The content is stored exactly as shipped, whitespace included, not as reformatted JSON.
        EXPECT_EQ(stored->content, builtin.json) << builtin.id;
    }
    EXPECT_EQ(row("psychatric_session", "name"), "Psychiatric Session Note (SOAP + AI Hybrid)");
}

TEST_F(Seeding, AFavouriteMarkSurvivesAndAUserEditStaysEdited) {
    seed();
    ASSERT_TRUE(db.pool().execute("UPDATE templates SET is_favorite = 1 WHERE id = 'project_sync'"));
    ASSERT_TRUE(db.pool().execute(
        "UPDATE templates SET name = 'My standup', content = '{\"name\":\"My standup\"}' WHERE id = 'daily_standup'"));
    ASSERT_TRUE(db.pool().execute("UPDATE templates SET description = 'renamed' WHERE id = 'retrospective'"));
    LogCapture logs;
    // User changes count as neither inserts nor updates.
    EXPECT_EQ(seed(), 0u);
    // The favourite mark, the edited name and content and the edited description all survive the
    // second seeding.
    EXPECT_EQ(row("project_sync", "is_favorite"), "1");
    EXPECT_EQ(row("daily_standup", "name, content"), "My standup|{\"name\":\"My standup\"}");
    EXPECT_EQ(row("retrospective", "description"), "renamed");
    EXPECT_TRUE(logs.contains("Template 'daily_standup' was edited by the user, keeping it"));
}

TEST_F(Seeding, AMissingBuiltInRowIsInsertedAgainAndOtherRowsAreNeverTouched) {
    seed();
    ASSERT_TRUE(db.pool().execute("DELETE FROM templates WHERE id = 'standard_meeting'"));
    ASSERT_TRUE(repositories::TemplateRepository::create_template(db.pool(), "mine", "Mine", "d", "{}", false));
    EXPECT_EQ(seed(), 1u);
    // The reinserted row is built-in and not a favourite, and the custom template keeps its name
    // and content.
    EXPECT_EQ(row("standard_meeting", "is_favorite, is_builtin"), "0|1");
    EXPECT_EQ(row("mine", "name, content"), "Mine|{}");
}

TEST_F(Seeding, AnUnshippedRowUnderABuiltInIdIsLeftAlone) {
    ASSERT_TRUE(repositories::TemplateRepository::create_template(db.pool(), "retrospective", "Other", "o", "{}", false));
    seed();
    // A custom row under a built-in id keeps its name and stays non-built-in.
    EXPECT_EQ(row("retrospective", "name, is_builtin"), "Other|0");
}

TEST(BuiltinTemplateParsing, ABrokenDocumentIsLoggedAndLeftOut) {
    LogCapture logs;
    // A truncated document gives no entry, and the parser's reason is logged with the template id.
    EXPECT_FALSE(parse_builtin_template("broken", "{\"name\":\"x\"").has_value());
    EXPECT_TRUE(logs.contains("Built-in template 'broken' has invalid JSON: EOF while parsing an object at line 1"));
    auto entry = parse_builtin_template("ok", " {\"name\":\"N\",\"description\":\"D\",\"sections\":[]}\r\n");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->name, "N");
    // Leading space and a trailing CRLF are accepted, and the content keeps the text exactly as
    // given.
    EXPECT_EQ(entry->content, " {\"name\":\"N\",\"description\":\"D\",\"sections\":[]}\r\n");
    // Text after the closing brace makes the document invalid.
    EXPECT_FALSE(parse_builtin_template("trailing", "{\"name\":\"N\",\"description\":\"D\",\"sections\":[]} x"));
}

TEST(BuiltinTemplateParsing, EveryShippedDocumentReadsAsATemplate) {
    // Guards the shipped documents: each must parse before seeding can insert it.
    for (const auto& builtin : templates::builtin_templates())
        EXPECT_TRUE(parse_builtin_template(builtin.id, builtin.json).has_value()) << builtin.id;
}

}  // namespace
}  // namespace velmaris::database::setup

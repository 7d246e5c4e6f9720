/*
 * Tests the start-up tasks against a migrated database. The reconcile task marks meetings left
 * recording or processing as interrupted and clears stuck summary states. The retention task
 * deletes notifications more than thirty days old. The language load reads the stored preference
 * and opens LANGUAGE_READY. DatabaseTaskTest owns one migrated database and a pool, and reads
 * single values through scalar. StartTasksTest uses the shell fixture's seams and build_app to
 * drive the notification and telemetry starts, recording the order of seam calls and the log
 * lines.
 */
#include <gtest/gtest.h>

#include "database/datetime_text.hpp"
#include "lib/language.hpp"
#include "lib/managed_slots.hpp"
#include "lib/startup_tasks.hpp"
#include "support/log_capture.hpp"
#include "support/migrated_database.hpp"
#include "unit/lib/shell_fixture.hpp"

namespace velmaris::shell {
namespace {

using testing::LogCapture;

class DatabaseTaskTest : public ::testing::Test {
protected:
    testing::MigratedDatabase db;
    DatabasePool pool = db.pool();

    std::string scalar(const std::string& sql) {
        auto row = pool.fetch_one(sql);
        EXPECT_TRUE(row.has_value());
        // The outer optional reports whether the read worked and the inner one whether the column
        // was SQL NULL; either case gives "NULL", for example for an unset auto_summary_state.
        auto value = row->get<std::optional<std::string>>(std::size_t{0});
        return value && *value ? **value : "NULL";
    }
};

// ---- the reconcile ----

TEST_F(DatabaseTaskTest, ReconcileMarksOrphansInterruptedAndStuckSummariesFailed) {
    // One row for each case: m1 recording/running, m2 processing/NULL, m3 completed/requested, m4
    // already done, m5 already interrupted.
    ASSERT_TRUE(pool.execute_batch(R"(
        INSERT INTO meetings (id, title, created_at, updated_at, status, auto_summary_state) VALUES
          ('m1', 'a', '2026-01-01 10:00:00', '2026-01-01 10:00:00', 'recording', 'running'),
          ('m2', 'b', '2026-01-01 10:00:00', '2026-01-01 10:00:00', 'processing', NULL),
          ('m3', 'c', '2026-01-01 10:00:00', '2026-01-01 10:00:00', 'completed', 'requested'),
          ('m4', 'd', '2026-01-01 10:00:00', '2026-01-01 10:00:00', 'completed', 'completed'),
          ('m5', 'e', '2026-01-01 10:00:00', '2026-01-01 10:00:00', 'interrupted', 'failed');
    )"));
    LogCapture logs;
    reconcile_orphaned_meetings(pool);

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"m1", "interrupted/failed"}, {"m2", "interrupted/NULL"}, {"m3", "completed/failed"},
        {"m4", "completed/completed"}, {"m5", "interrupted/failed"}};
    for (const auto& [id, state] : expected)
        EXPECT_EQ(scalar("SELECT status || '/' || coalesce(auto_summary_state, 'NULL') FROM meetings WHERE id = '" + id +
                         "'"),
                  state)
            << id;
    // Both statements wrote the same RFC 3339 time; untouched rows kept theirs.
    const auto stamp = scalar("SELECT updated_at FROM meetings WHERE id = 'm1'");
    // m2 was touched only by the status statement and m3 only by the summary statement, yet both
    // carry m1's stamp; m4 matched neither and keeps its text.
    EXPECT_EQ(scalar("SELECT updated_at FROM meetings WHERE id = 'm2'"), stamp);
    EXPECT_EQ(scalar("SELECT updated_at FROM meetings WHERE id = 'm3'"), stamp);
    EXPECT_EQ(scalar("SELECT updated_at FROM meetings WHERE id = 'm4'"), "2026-01-01 10:00:00");
    EXPECT_TRUE(stamp.ends_with("+00:00")) << stamp;
    // Index 10 is the date/time separator right after YYYY-MM-DD.
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_TRUE(database::datetime_text::parse(stamp).has_value());

    const auto records = logs.records();
    // The Warn counts m1 and m2 (2 recordings); the Info counts m1's "running" and m3's
    // "requested" (2 summary states).
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, core::log::Level::Warn);
    EXPECT_EQ(records[0].message,
              "🧹 Startup reconcile: 2 recording(s) were interrupted (crash/force-quit) and are being marked "
              "'interrupted'; audio/transcript may be partial, check .checkpoints");
    EXPECT_EQ(records[1].level, core::log::Level::Info);
    EXPECT_EQ(records[1].message, "🧹 Startup reconcile: cleared 2 stuck summary state(s)");
}

TEST_F(DatabaseTaskTest, ReconcileWithNothingLeftBehindChangesAndLogsNothing) {
    ASSERT_TRUE(pool.execute("INSERT INTO meetings (id, title, created_at, updated_at) VALUES ('m', 't', 'x', 'x')"));
    LogCapture logs;
    reconcile_orphaned_meetings(pool);
    EXPECT_TRUE(logs.records().empty());
    // Default status and summary values match neither statement, so not even updated_at is
    // rewritten.
    EXPECT_EQ(scalar("SELECT updated_at FROM meetings"), "x");
}

TEST_F(DatabaseTaskTest, AFailedFirstReconcileStatementDoesNotSkipTheSecond) {
    ASSERT_TRUE(pool.execute_batch(R"(
        INSERT INTO meetings (id, title, created_at, updated_at, status, auto_summary_state)
          VALUES ('m', 't', 'x', 'x', 'recording', 'running');
        CREATE TRIGGER refuse_status BEFORE UPDATE OF status ON meetings BEGIN SELECT RAISE(ABORT, 'status locked'); END;
    )"));
    LogCapture logs;
    reconcile_orphaned_meetings(pool);
    // The status stays recording but the summary state became failed, which shows the two
    // statements are not run as one unit.
    EXPECT_EQ(scalar("SELECT status || '/' || auto_summary_state FROM meetings"), "recording/failed");
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, core::log::Level::Error);
    EXPECT_TRUE(records[0].message.starts_with("Startup orphan reconcile (status) failed: error returned from database:"))
        << records[0].message;
    EXPECT_NE(records[0].message.find("status locked"), std::string::npos);
    EXPECT_EQ(records[1].message, "🧹 Startup reconcile: cleared 1 stuck summary state(s)");
}

// ---- the notification retention ----

TEST_F(DatabaseTaskTest, RetentionKeepsTheRowAtTheCutOffAndDeletesOneASecondOlder) {
    // The engine's clock can tick between the insert and the delete; try
    // again until both saw the same second.
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_TRUE(pool.execute("DELETE FROM notifications"));
        const auto before = scalar("SELECT datetime('now')");
        ASSERT_TRUE(pool.execute(
            "INSERT INTO notifications (id, title, body, created_at) VALUES "
            "('at', 't', 'b', datetime(?, '-30 days')), ('older', 't', 'b', datetime(?, '-30 days', '-1 second')), "
            "('newer', 't', 'b', datetime(?, '-29 days'))",
            before, before, before));
        LogCapture logs;
        notification_retention_cleanup_task(pool);
        // If the database clock moved to another second during the delete, the cut-off differs
        // from `before` and the result proves nothing, so the loop tries again.
        if (scalar("SELECT datetime('now')") != before) continue;
        EXPECT_EQ(scalar("SELECT group_concat(id, ',') FROM (SELECT id FROM notifications ORDER BY id)"), "at,newer");
        EXPECT_EQ(logs.messages(), (std::vector<std::string>{"Cleaned up 1 old notifications"}));
        return;
    }
    FAIL() << "the clock never held still";
}

TEST_F(DatabaseTaskTest, RetentionWithoutOldRowsLogsNothingAndAFailureOnlyWarns) {
    ASSERT_TRUE(pool.execute("INSERT INTO notifications (id, title, body) VALUES ('fresh', 't', 'b')"));
    {
        LogCapture logs;
        notification_retention_cleanup_task(pool);
        EXPECT_TRUE(logs.records().empty());
    }
    // With the table gone the delete fails, and that failure shows up only as one Warn record.
    ASSERT_TRUE(pool.execute("DROP TABLE notifications"));
    LogCapture logs;
    notification_retention_cleanup_task(pool);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, core::log::Level::Warn);
    EXPECT_TRUE(logs.records()[0].message.starts_with("Notification cleanup failed (non-critical): error returned from"))
        << logs.records()[0].message;
}

// ---- the language load ----

TEST_F(DatabaseTaskTest, LanguageLoadUsesTheStoredTextAsStoredAndOpensTheGate) {
    // The current language is global state shared by all tests, so it is fixed to "en" here and
    // reset at the end.
    set_current_language("en");
    {
        LogCapture logs;
        load_language_preference(pool);  // no row
        EXPECT_TRUE(logs.records().empty());
        EXPECT_EQ(current_language(), "en");
        EXPECT_TRUE(LANGUAGE_READY.is_open());
    }
    ASSERT_TRUE(pool.execute("INSERT INTO user_preferences (key, value) VALUES ('language_preference', ' fr ')"));
    LogCapture logs;
    load_language_preference(pool);
    // The stored value is used untrimmed, so the log line has a double space before "fr".
    EXPECT_EQ(logs.messages(), (std::vector<std::string>{"📝 Initialized language preference from DB:  fr "}));
    EXPECT_EQ(current_language(), " fr ");
    set_current_language("en");
}

TEST_F(DatabaseTaskTest, FailedLanguageReadIsSilentAndKeepsTheLanguage) {
    set_current_language("de");
    ASSERT_TRUE(pool.execute("DROP TABLE user_preferences"));
    LogCapture logs;
    load_language_preference(pool);
    EXPECT_TRUE(logs.records().empty());
    EXPECT_EQ(current_language(), "de");
    // The gate opens even when the read fails, so anything waiting on it is not left blocked.
    EXPECT_TRUE(LANGUAGE_READY.is_open());
    set_current_language("en");
}

TEST(Language, WaitingAfterTheLoadReturnsAtOnce) {
    // With no pool there is nothing to read, but the gate still opens.
    load_language_preference(std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    wait_for_language_ready();
    // 50 ms is far below any real wait, so this shows the gate was already open.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

// ---- the notification and telemetry starts ----

class StartTasksTest : public testing::ShellTest {
protected:
    // A handle that stands for a manager; the shell never looks inside it.
    Seams::NotificationManagerHandle token =
        Seams::NotificationManagerHandle(std::make_shared<int>(7), reinterpret_cast<notifications::NotificationManager*>(&marker));
    int marker = 0;
    std::vector<std::string> steps;
};

TEST_F(StartTasksTest, NotificationStartFillsTheSlotEvenWhenConsentAndPermissionFail) {
    seams.init_notification_manager = [this](framework::App&) -> core::Result<Seams::NotificationManagerHandle> {
        steps.push_back("create");
        return token;
    };
    seams.set_notification_consent = [this](const Seams::NotificationManagerHandle& m, bool consent) -> core::Status {
        // "consent true" is recorded only when consent is on and the same handle that create
        // returned is passed in.
        steps.push_back(consent && m == token ? "consent true" : "consent ?");
        return core::fail("settings file is read-only");
    };
    seams.request_notification_permission = [this](const Seams::NotificationManagerHandle&) -> core::Status {
        steps.push_back("permission");
        return core::fail("no daemon");
    };
    auto& app = build_app();
    auto slot = std::make_shared<NotificationManagerSlot>();
    app.state().manage(slot);
    LogCapture logs;
    init_notifications_task(app);
    EXPECT_EQ(steps, (std::vector<std::string>{"create", "consent true", "permission"}));
    // Both follow-up failures are only logged; the manager is still placed in the slot.
    EXPECT_EQ(slot->manager, token);
    EXPECT_EQ(logs.messages(), (std::vector<std::string>{"Failed to set initial consent: settings file is read-only",
                                                         "Failed to request initial permission: no daemon",
                                                         "Notification system initialized with default permissions"}));
}

TEST_F(StartTasksTest, FailedNotificationManagerLeavesTheSlotEmptyAndTriesNothingElse) {
    seams.init_notification_manager =
        [](framework::App&) -> core::Result<std::shared_ptr<notifications::NotificationManager>> {
        return core::fail("Could not find config directory");
    };
    seams.set_notification_consent = [this](const Seams::NotificationManagerHandle&, bool) {
        steps.push_back("consent");
        return core::ok();
    };
    auto& app = build_app();
    auto slot = std::make_shared<NotificationManagerSlot>();
    app.state().manage(slot);
    LogCapture logs;
    init_notifications_task(app);
    // When creation fails, consent is never attempted and the slot keeps its empty handle.
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(slot->manager);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, core::log::Level::Error);
    EXPECT_TRUE(logs.records()[0].message.starts_with("Failed to initialize notification manager: "));
}

TEST_F(StartTasksTest, TelemetryStartLogsOnlyAFailure) {
    int calls = 0;
    seams.init_telemetry = [&](framework::App&) -> core::Status {
        // The first call succeeds and every later call fails, so one fixture shows both the silent
        // path and the Warn path.
        return ++calls == 1 ? core::Status(core::ok()) : core::fail("Telemetry settings unreadable");
    };
    auto& app = build_app();
    LogCapture logs;
    init_telemetry_task(app);
    EXPECT_TRUE(logs.records().empty());
    init_telemetry_task(app);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].level, core::log::Level::Warn);
    EXPECT_EQ(logs.records()[0].message, "Failed to initialize telemetry: Telemetry settings unreadable");
}

}  // namespace
}  // namespace velmaris::shell

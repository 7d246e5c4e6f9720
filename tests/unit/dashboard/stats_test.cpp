// Dashboard statistics on a real database file.
#include "../api/api_fixture.hpp"

namespace velmaris::dashboard {
namespace {
using core::Json;

class Stats : public api::testing::ApiTest {
protected:
    // created_at as the program writes it, `days` and `hours` before now (UTC).
    std::string ago(int days, int hours = 0) {
        return *text("SELECT strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', ?, ?)", "-" + std::to_string(days) + " days",
                     "-" + std::to_string(hours) + " hours");
    }
};

TEST_F(Stats, AnEmptyDatabaseGivesZeros) {
    EXPECT_EQ(core::to_compact_text(ok("api_get_dashboard_stats")),
              R"({"total_meetings":0,"meetings_this_week":0,"meetings_this_month":0,"total_recording_hours":0.0,)"
              R"("recording_hours_this_week":0.0,"recording_hours_this_month":0.0})");
}

TEST_F(Stats, CountsMeetingsAndSumsTheirLongestSegments) {
    add_meeting("a", "A", ago(0));
    add_segment("a", "x", 0.0, 100.0);
    add_segment("a", "y", 100.0, 5400.0);
    add_segment("a", "z", 10.0, std::nullopt);  // passed over by the maximum
    add_meeting("b", "B", ago(1));
    add_segment("b", "x", 0.0, 5400.0);
    add_meeting("c", "C", ago(0));  // no segments: counted, no hours
    add_meeting("d", "D", ago(1));
    add_segment("d", "x", 0.0, std::nullopt);  // only nulls: no hours
    const auto stats = ok("api_get_dashboard_stats");
    EXPECT_EQ(stats["total_meetings"], 4);
    EXPECT_EQ(stats["meetings_this_week"], 4);
    EXPECT_EQ(stats["total_recording_hours"], 3.0);
    EXPECT_EQ(stats["recording_hours_this_week"], 3.0);
}

TEST_F(Stats, TheWeeklyWindowReachesBackToMidnightSevenDaysAgo) {
    add_meeting("old", "Old", ago(8));
    add_segment("old", "x", 0.0, 100.0);
    // Seven days ago, earlier in the day than now: older than 7×24 hours, but
    // its date is the boundary's date and "T" sorts after the boundary's blank.
    const auto hour = integer("SELECT CAST(strftime('%H', 'now') AS INTEGER)");
    if (hour >= 1) add_meeting("edge", "Edge", ago(7, 1));
    const auto stats = ok("api_get_dashboard_stats");
    EXPECT_EQ(stats["total_meetings"], hour >= 1 ? 2 : 1);
    EXPECT_EQ(stats["meetings_this_week"], hour >= 1 ? 1 : 0);
    EXPECT_EQ(stats["total_recording_hours"], 0.027777777777777776);  // full precision
    EXPECT_EQ(stats["recording_hours_this_week"], 0.0);
    const auto month_start = *text("SELECT strftime('%Y-%m-%dT%H:%M:%S+00:00', 'now', 'start of month')");
    const bool old_this_month = ago(8) >= month_start;
    EXPECT_EQ(stats["recording_hours_this_month"], old_this_month ? 0.027777777777777776 : 0.0);
}

TEST_F(Stats, AFailingQueryEndsTheCommandWithItsText) {
    run("ALTER TABLE transcripts RENAME TO transcripts_moved");
    EXPECT_TRUE(error("api_get_dashboard_stats").starts_with("Failed to sum durations: "));
}

}  // namespace
}  // namespace velmaris::dashboard

/*
 * Computes the dashboard figures from six scalar SQL queries run one after another on the pool,
 * and registers the command that returns them. Each query goes through scalar, which reads column
 * 0 of the first row as the requested type and prefixes any error with its phrase. The first
 * failure ends dashboard_stats. The registered command takes the pool from the managed AppState.
 */
#include "dashboard/commands.hpp"

#include <fmt/format.h>

#include "framework/invocation.hpp"
#include "state.hpp"

namespace velmaris::dashboard {
namespace {

// The texts are sent exactly as written; the windows are SQLite's (UTC).
constexpr std::string_view kCountAll = "SELECT COUNT(*) FROM meetings";
constexpr std::string_view kCountWeek = "SELECT COUNT(*) FROM meetings WHERE created_at >= datetime('now', '-7 days')";
constexpr std::string_view kCountMonth =
    "SELECT COUNT(*) FROM meetings WHERE created_at >= datetime('now', 'start of month')";
// MAX(audio_end_time) for each meeting_id serves as that meeting's length. COALESCE turns a sum
// over no rows into 0, and CAST makes it REAL so it reads as a double. This query groups
// transcripts alone, without the meetings join that the windowed sums use.
constexpr std::string_view kSumAll = R"(
        SELECT CAST(COALESCE(SUM(meeting_duration), 0) AS REAL)
        FROM (SELECT MAX(audio_end_time) as meeting_duration FROM transcripts GROUP BY meeting_id)
        )";
// The same sum restricted to meetings created since `since` (an SQLite
// date modifier); sent with exactly this layout.
std::string windowed_sum(std::string_view since) {
    return fmt::format(R"(
        SELECT CAST(COALESCE(SUM(meeting_duration), 0) AS REAL)
        FROM (
            SELECT MAX(t.audio_end_time) as meeting_duration
            FROM transcripts t
            JOIN meetings m ON t.meeting_id = m.id
            WHERE m.created_at >= datetime('now', '{}')
            GROUP BY t.meeting_id
        )
        )",
                       since);
}

template <class T>
core::Result<T> scalar(const database::sql::Pool& pool, std::string_view sql, std::string_view phrase) {
    auto row = pool.fetch_one(sql);
    if (!row) return core::fail(std::string(phrase) + row.error().text());
    auto value = row->get<T>(std::size_t{0});
    if (!value) return core::fail(std::string(phrase) + value.error().text());
    return *value;
}

}  // namespace

core::Result<records::DashboardStats> dashboard_stats(const database::sql::Pool& pool) {
    records::DashboardStats stats;
    stats.total_meetings = VEL_TRY(scalar<std::int32_t>(pool, kCountAll, "Failed to count meetings: "));
    stats.meetings_this_week = VEL_TRY(scalar<std::int32_t>(pool, kCountWeek, "Failed to count weekly meetings: "));
    stats.meetings_this_month =
        VEL_TRY(scalar<std::int32_t>(pool, kCountMonth, "Failed to count monthly meetings: "));
    const double all = VEL_TRY(scalar<double>(pool, kSumAll, "Failed to sum durations: "));
    const double week = VEL_TRY(scalar<double>(pool, windowed_sum("-7 days"), "Failed to sum weekly durations: "));
    const double month = VEL_TRY(scalar<double>(pool, windowed_sum("start of month"), "Failed to sum monthly durations: "));
    // Durations are divided by 3600, so 5400 becomes 1.5.
    stats.total_recording_hours = all / 3600.0;
    stats.recording_hours_this_week = week / 3600.0;
    stats.recording_hours_this_month = month / 3600.0;
    return stats;
}

core::Status attach_commands(framework::CommandRegistry& registry) {
    return registry.attach("api_get_dashboard_stats", [](framework::Invocation& inv) -> core::Result<records::DashboardStats> {
        // An error from looking up the managed state is returned as the command's error.
        auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
        return dashboard_stats(state->db_manager.pool());
    });
}

}  // namespace velmaris::dashboard

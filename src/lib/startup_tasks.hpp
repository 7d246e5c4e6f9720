// The one-shot tasks of every start. The setup hook starts the notification
// start-up and the telemetry start; the Ready handling starts the language
// load and the notification retention clean-up; the database set-up runs the
// reconcile of meetings that a crash or forced quit left behind, before
// AppState is placed, so that it can never touch a recording of this run.
//
// Each task runs once on the runtime; nobody waits for it or gets a result;
// every failure is one log line (target "app_lib") and goes no further.
#pragma once

#include <cstdint>
#include <optional>

#include "framework/app.hpp"
#include "lib/database_access.hpp"

namespace velmaris::shell {

inline constexpr std::int64_t kNotificationRetentionDays = 30;

void init_notifications_task(framework::App& app);
void init_telemetry_task(framework::App& app);
void load_language_preference_task(framework::App& app);
// The language load on a given pool (none: nothing to read); opens LANGUAGE_READY in every case.
void load_language_preference(const std::optional<DatabasePool>& pool);
void notification_retention_cleanup_task(DatabasePool pool);

// Marks meetings still 'recording' or 'processing' as 'interrupted' and
// summaries still 'requested' or 'running' as 'failed', both with one UTC
// time stamp; each statement on its own, a failed first one does not skip
// the second. Called by the database set-up.
void reconcile_orphaned_meetings(DatabasePool pool);

}  // namespace velmaris::shell

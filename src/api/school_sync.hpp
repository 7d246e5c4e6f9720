// Merging a school batch that the page pulled from the cloud (folders,
// schools, terms, courses, instructors, classes, class exceptions and fired
// alarms) in one transaction, and the sign-out wipe of the synced data.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "framework/event_bus.hpp"
#include "records/cloud_pull_records.hpp"

namespace velmaris::api::school_sync {

// Emits `school-sync-imported` on `events` (when given) after the commit.
// Answers the number of rows processed.
core::Result<std::uint64_t> import_batch(const database::sql::Pool& pool, records::SchoolSyncPullData batch,
                                         framework::EventBus* events);

// Deletes the synced meetings with their transcripts, the folders, classes,
// class exceptions and fired alarms; the school catalog and the templates
// stay. Private meetings (never uploaded) and the meetings named in
// `unpushed_meeting_ids` (whose last push did not succeed) stay with
// everything that hangs off them.
core::Status clear_local_db(const database::sql::Pool& pool, const std::set<std::string>& unpushed_meeting_ids);

}  // namespace velmaris::api::school_sync

// Merging a batch that the page pulled from the cloud into the local
// database: folders first (a local folder carrying the cloud folder's tag is
// merged into the cloud's id), then meetings, transcripts, summary processes,
// user notes and templates, each table by its own rule of which side wins.
// One transaction per batch; a failing row rolls the whole batch back.
//
// Timestamps are compared as text (strictly greater wins), never parsed; a
// row without one takes the import time (RFC 3339, "+00:00").
#pragma once

#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "database/sql/transaction.hpp"
#include "framework/event_bus.hpp"
#include "records/cloud_pull_records.hpp"

namespace velmaris::api::cloud_sync {

// The current UTC time as "2026-12-14T12:02:37.125+00:00" (0, 3, 6 or 9 fraction digits).
std::string import_time();

// Compact JSON text with object keys in ascending byte order.
std::string sorted_json_text(const core::Json& value);

// Reads a batch argument as the page's parsed object, its keys visited in
// ascending byte order, so that the first fault reported does not depend on
// the order in which the page wrote them.
template <class Batch>
core::Result<Batch> read_batch(const core::Json& data) {
    const core::Json sorted = core::Json(core::SortedJson(data));
    return core::record::from_json<Batch>(sorted);
}

// The folder step shared by the cloud and school imports, on the import's
// transaction. Errors carry the database's text.
core::Status upsert_folder(const database::sql::Transaction& tx, const records::PullFolder& folder);

// The whole import. Emits `cloud-sync-imported` on `events` (when given)
// after the commit. Answers the number of rows processed.
core::Result<std::uint64_t> import_batch(const database::sql::Pool& pool, records::CloudSyncPullData batch,
                                         framework::EventBus* events);

}  // namespace velmaris::api::cloud_sync

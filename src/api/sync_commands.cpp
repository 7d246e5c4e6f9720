/*
 * Registers three page commands. Two of them read a pull batch from the `data` argument, import it
 * into the database pool of the "state" object and answer `{"imported": n}`. The third clears the
 * local school-sync database but keeps the meetings listed in `keepMeetingIds`. A failure in
 * argument parsing, state lookup or the import returns early through VEL_TRY.
 */
#include "api/sync_commands.hpp"

#include <set>
#include <string>
#include <vector>

#include "api/cloud_sync.hpp"
#include "api/school_sync.hpp"
#include "framework/invocation.hpp"
#include "state.hpp"

namespace velmaris::api {
namespace {

using framework::Invocation;

// The batch in `data`, with the framework's text for a batch that cannot be read.
template <class Batch>
core::Result<Batch> batch_argument(Invocation& inv) {
    const auto& args = inv.arguments();
    // A non-object argument skips the lookup, so the missing-key error below covers both a
    // non-object and an absent key.
    const auto found = args.is_object() ? args.find("data") : args.end();
    if (!args.is_object() || found == args.end())
        return core::fail(fmt::format("invalid args `data` for command `{}`: command {} missing required key data",
                                      inv.command(), inv.command()),
                          core::ErrorKind::InvalidInput);
    // A `data` value that is present but unreadable reports the reader's own message after the
    // command prefix.
    auto batch = cloud_sync::read_batch<Batch>(*found);
    if (!batch)
        return core::fail(fmt::format("invalid args `data` for command `{}`: {}", inv.command(), batch.error().message),
                          core::ErrorKind::InvalidInput);
    return std::move(*batch);
}

core::Json imported(std::uint64_t count) { return core::Json{{"imported", count}}; }

core::Result<core::Json> cloud_sync_import(Invocation& inv) {
    auto batch = VEL_TRY(batch_argument<records::CloudSyncPullData>(inv));
    const auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return imported(VEL_TRY(cloud_sync::import_batch(state->db_manager.pool(), std::move(batch), &inv.events())));
}

core::Result<core::Json> school_sync_import(Invocation& inv) {
    auto batch = VEL_TRY(batch_argument<records::SchoolSyncPullData>(inv));
    const auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return imported(VEL_TRY(school_sync::import_batch(state->db_manager.pool(), std::move(batch), &inv.events())));
}

core::Status school_sync_clear_local_db(Invocation& inv) {
    // The page names the meetings whose last push did not succeed; they stay.
    const auto unpushed = VEL_TRY(inv.optional_arg<std::vector<std::string>>("keepMeetingIds"));
    const auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    std::set<std::string> keep;
    // An absent `keepMeetingIds` leaves `keep` empty, so nothing is kept. Repeated ids collapse
    // into one entry in the set.
    if (unpushed) keep.insert(unpushed->begin(), unpushed->end());
    return school_sync::clear_local_db(state->db_manager.pool(), keep);
}

}  // namespace

// Stops at the first registration that fails, and the later registrations are then not attempted.
core::Status attach_sync_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("cloud_sync_import", cloud_sync_import));
    VEL_TRY_STATUS(registry.attach("school_sync_import", school_sync_import));
    VEL_TRY_STATUS(registry.attach("school_sync_clear_local_db", school_sync_clear_local_db));
    return core::ok();
}

}  // namespace velmaris::api

/*
 * Holds the state behind the local-AI gate: the cloud-route flag and a per-thread private-meeting
 * marker that PrivateMeetingScope sets and restores. ensure_local_allowed reads both, and the
 * command registered here flips the flag from the page.
 */
#include "local_ai.hpp"

#include "core/log.hpp"
#include "framework/command_registry.hpp"
#include "framework/invocation.hpp"

namespace velmaris::local_ai {
namespace {

constexpr std::string_view kTarget = "local_ai";

// Per thread, so a private-meeting job marks only the thread running it.
thread_local bool in_private_scope = false;

}  // namespace

void set_cloud_route_active(bool active) {
    // exchange returns the old value, so a log line is written only when the value actually
    // changes.
    const bool previous = CLOUD_ROUTE_ACTIVE.exchange(active, std::memory_order_seq_cst);
    if (previous != active) core::log::info(kTarget, "Local AI policy: cloud route active = {}", active);
}

core::Status ensure_local_allowed(bool strict, std::string_view job_name) {
    // The checks run in order: a private scope always passes, then an inactive cloud route. An
    // active local recording passes only non-strict jobs; everything else is refused with a
    // warning.
    if (in_private_scope) return core::ok();
    if (!CLOUD_ROUTE_ACTIVE.load(std::memory_order_seq_cst)) return core::ok();
    if (!strict && LOCAL_RECORDING_ACTIVE.load()) return core::ok();
    core::log::warn(kTarget, "Local AI blocked: {} refused to load (cloud route active)", job_name);
    return core::fail(fmt::format("Local AI blocked: {} is off while the cloud route is active", job_name));
}

bool in_private_meeting_scope() { return in_private_scope; }

// Saving the previous value lets nested scopes restore the outer marker instead of clearing it.
PrivateMeetingScope::PrivateMeetingScope() : previous_(in_private_scope) { in_private_scope = true; }

PrivateMeetingScope::~PrivateMeetingScope() { in_private_scope = previous_; }

bool meeting_is_private(const database::sql::Pool& pool, const std::string& meeting_id) {
    auto row = pool.fetch_optional("SELECT is_private FROM meetings WHERE id = ?", meeting_id);
    // A failed query or a missing meeting counts as not private.
    if (!row || !*row) return false;
    auto value = (*row)->get<bool>("is_private");
    // A NULL or unreadable column also counts as not private.
    return value && *value;
}

core::Status attach_commands(framework::CommandRegistry& registry) {
    return registry.attach("set_cloud_route_active", [](framework::Invocation& inv) -> core::Result<core::Json> {
        set_cloud_route_active(VEL_TRY(inv.arg<bool>("active")));
        return core::Json(nullptr);
    });
}

}  // namespace velmaris::local_ai

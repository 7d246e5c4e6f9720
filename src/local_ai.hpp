// The local-processing policy: while the cloud route is active, on-device AI
// work is refused, except for work done on behalf of a private meeting.
//
// CLOUD_ROUTE_ACTIVE (true at start) is set by the page; LOCAL_RECORDING_ACTIVE
// (false at start) by the page and cleared by recording control. The privacy
// scope marks the job that run_with_meeting_privacy() runs for a private
// meeting: our jobs run synchronously on the calling thread, so the marker is
// that thread's while the job runs, and tasks the job hands to other threads
// do not see it.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::local_ai {

inline std::atomic<bool> CLOUD_ROUTE_ACTIVE{true};
inline std::atomic<bool> LOCAL_RECORDING_ACTIVE{false};

// The command body: exchanges the flag, logs only a change.
void set_cloud_route_active(bool active);

// Success, or "Local AI blocked: {job_name} is off while the cloud route is active".
core::Status ensure_local_allowed(bool strict, std::string_view job_name);

// Whether the calling job runs inside a private meeting's scope.
bool in_private_meeting_scope();

// Marks the calling thread as inside a private meeting's job while it lives.
class PrivateMeetingScope {
public:
    PrivateMeetingScope();
    ~PrivateMeetingScope();
    PrivateMeetingScope(const PrivateMeetingScope&) = delete;
    PrivateMeetingScope& operator=(const PrivateMeetingScope&) = delete;

private:
    bool previous_;
};

// `is_private` of the meeting; false when no row matches or the query fails.
bool meeting_is_private(const database::sql::Pool& pool, const std::string& meeting_id);

// Runs `job` inside the privacy scope when the meeting is private, else
// without one, and returns its result unchanged.
template <class Job>
auto run_with_meeting_privacy(const database::sql::Pool& pool, const std::string& meeting_id, Job&& job) {
    if (meeting_is_private(pool, meeting_id)) {
        PrivateMeetingScope scope;
        return std::forward<Job>(job)();
    }
    return std::forward<Job>(job)();
}

}  // namespace velmaris::local_ai

namespace velmaris::framework {
class CommandRegistry;
}

namespace velmaris::local_ai {

// set_cloud_route_active.
core::Status attach_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::local_ai

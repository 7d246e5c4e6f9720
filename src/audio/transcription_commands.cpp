/*
 * Registers three commands. One sets the process-wide route from a boolean, and the other two
 * answer fixed values: a cloud flag of true and an all-zero status.
 */
#include "audio/transcription_commands.hpp"

#include "audio/transcription/router.hpp"
#include "audio/transcription/worker.hpp"

namespace velmaris::audio {

core::Status attach_transcription_commands(framework::CommandRegistry& registry) {
    using transcription_router::TranscriptionMode;
    VEL_TRY_STATUS(registry.attach("set_cloud_transcription_flag", [](framework::Invocation& inv) -> core::Status {
        // A missing or non-boolean "active" argument fails the command before the route is
        // touched; true selects Cloud and false selects Local.
        const bool active = VEL_TRY(inv.arg<bool>("active"));
        transcription_router::set_mode(active ? TranscriptionMode::Cloud : TranscriptionMode::Local);
        return core::ok();
    }));
    // Transcription always runs in the cloud in this build, whatever the route.
    VEL_TRY_STATUS(registry.attach("get_cloud_transcription_flag",
                                   [](framework::Invocation&) -> core::Result<bool> { return true; }));
    VEL_TRY_STATUS(registry.attach("get_transcription_status", [](framework::Invocation&) -> core::Result<transcription::TranscriptionStatus> {
        // Default-built, so the page sees zero chunks queued, no processing and no last activity.
        return transcription::TranscriptionStatus{};
    }));
    return core::ok();
}

}  // namespace velmaris::audio

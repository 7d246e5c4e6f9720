/*
 * Attaches the bodies of every subsystem's commands to the registry in one fixed sequence. Each
 * line hands the registry to one subsystem's attach function. VEL_TRY_STATUS returns the first
 * failing status at once, so the subsystems after the failing one attach nothing and the registry
 * is left partly filled. The subsystem lines come first, then the application-level commands of
 * this library.
 */
#include "lib/commands.hpp"

#include "action_items/commands.hpp"
#include "analytics/commands.hpp"
#include "api/commands.hpp"
#include "api/schedule_import.hpp"
#include "api/school.hpp"
#include "api/school_catalog.hpp"
#include "api/sync_commands.hpp"
#include "audio/commands.hpp"
#include "audio/recording_commands.hpp"
#include "audio/transcription_commands.hpp"
#include "cloud_proxy.hpp"
#include "cloud_streaming/commands.hpp"
#include "dashboard/commands.hpp"
#include "database/commands.hpp"
#include "dictation/commands.hpp"
#include "github/commands.hpp"
#include "lib/file_commands.hpp"
#include "lib/model_commands.hpp"
#include "lib/platform_info.hpp"
#include "lib/preference_commands.hpp"
#include "llm_engine_toggle.hpp"
#include "local_ai.hpp"
#include "notifications/commands.hpp"
#include "prompts/commands.hpp"
#include "rag/commands.hpp"
#include "summary/commands.hpp"
#include "system/commands.hpp"
#include "telemetry/commands.hpp"
#include "templates/commands.hpp"
#include "transcript_cleaning/commands.hpp"
#include "updater/commands.hpp"

namespace velmaris::shell {

// The first failure ends the sequence, so a clash between two subsystems is reported against the
// one that attached second.
core::Status attach_all_commands(framework::CommandRegistry& registry) {
    // One line per subsystem, in subsystem order, as each one lands.
    VEL_TRY_STATUS(database::commands::attach_database_commands(registry));
    // The three audio attach functions are called one after another: general, recording, then
    // transcription.
    VEL_TRY_STATUS(audio::attach_commands(registry));
    VEL_TRY_STATUS(audio::attach_recording_commands(registry));
    VEL_TRY_STATUS(audio::attach_transcription_commands(registry));
    // Cloud streaming, prompts, the local AI and the engine toggle follow the audio group.
    VEL_TRY_STATUS(cloud_streaming::attach_commands(registry));
    VEL_TRY_STATUS(prompts::attach_commands(registry));
    VEL_TRY_STATUS(local_ai::attach_commands(registry));
    VEL_TRY_STATUS(llm_engine_toggle::attach_commands(registry));
    VEL_TRY_STATUS(summary::attach_commands(registry));
    // The templates subsystem attaches through its own attach_template_table_commands function
    // rather than attach_commands.
    VEL_TRY_STATUS(templates::attach_template_table_commands(registry));
    // The general API commands attach here, well before the school, catalog, schedule import and
    // sync functions of the same namespace.
    VEL_TRY_STATUS(api::attach_commands(registry));
    VEL_TRY_STATUS(action_items::attach_commands(registry));
    VEL_TRY_STATUS(transcript_cleaning::attach_commands(registry));
    VEL_TRY_STATUS(rag::attach_commands(registry));
    VEL_TRY_STATUS(dictation::attach_commands(registry));
    VEL_TRY_STATUS(notifications::attach_commands(registry));
    // The four api functions in a row each attach a separate group under the api namespace.
    VEL_TRY_STATUS(api::school::attach_commands(registry));
    VEL_TRY_STATUS(api::school_catalog::attach_commands(registry));
    VEL_TRY_STATUS(api::schedule_import::attach_commands(registry));
    VEL_TRY_STATUS(api::attach_sync_commands(registry));
    // The cloud proxy, telemetry and analytics use subsystem-named attach functions.
    VEL_TRY_STATUS(cloud_proxy::attach_cloud_proxy_commands(registry));
    VEL_TRY_STATUS(telemetry::attach_telemetry_commands(registry));
    VEL_TRY_STATUS(analytics::attach_analytics_commands(registry));
    VEL_TRY_STATUS(updater::attach_commands(registry));
    // Attaches github_get_releases, github_get_milestones and github_get_known_issues.
    VEL_TRY_STATUS(github::attach_commands(registry));
    VEL_TRY_STATUS(dashboard::attach_commands(registry));
    VEL_TRY_STATUS(system::attach_commands(registry));
    // Application level: transcript and audio files, models, preferences, platform.
    VEL_TRY_STATUS(attach_file_commands(registry));
    // Model, preference and platform commands follow the file commands and close the sequence.
    VEL_TRY_STATUS(attach_model_commands(registry));
    VEL_TRY_STATUS(attach_preference_commands(registry));
    VEL_TRY_STATUS(attach_platform_commands(registry));
    // Reached only when every attach above succeeded.
    return core::ok();
}

}  // namespace velmaris::shell

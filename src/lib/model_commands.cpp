/*
 * Attaches three application-level commands. get_openrouter_models hands the request to
 * llm::fetch_openrouter_models and is then marked to run off the main thread. set_local_recording
 * writes a flag that the local_ai namespace shares. preload_local_transcription_model only waits
 * for the language and logs.
 */
#include "lib/model_commands.hpp"

#include "core/log.hpp"
#include "framework/invocation.hpp"
#include "lib/language.hpp"
#include "llm/openrouter.hpp"
#include "local_ai.hpp"

namespace velmaris::shell {
namespace {

constexpr std::string_view kTarget = "app_lib";

}  // namespace

core::Status attach_model_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("get_openrouter_models", [](framework::Invocation&) { return llm::fetch_openrouter_models(); }));
    // This marks a name that was attached just above. The attach must therefore succeed before the
    // marking can apply.
    VEL_TRY_STATUS(registry.run_off_main_thread("get_openrouter_models"));
    VEL_TRY_STATUS(registry.attach("set_local_recording", [](framework::Invocation& inv) -> core::Result<core::Json> {
        // A missing or non-boolean argument returns the error before the flag is touched.
        local_ai::LOCAL_RECORDING_ACTIVE = VEL_TRY(inv.arg<bool>("active"));
        return core::Json(nullptr);
    }));
    VEL_TRY_STATUS(registry.attach("preload_local_transcription_model", [](framework::Invocation&) -> core::Result<core::Json> {
        // The command blocks its thread until the language load has opened LANGUAGE_READY, then
        // logs the two lines and answers null.
        wait_for_language_ready();
        core::log::info(kTarget, "Preloading local transcription model (frontend: route is local)");
        core::log::info(kTarget, "Local transcription model preloaded and ready");
        return core::Json(nullptr);
    }));
    return core::ok();
}

}  // namespace velmaris::shell

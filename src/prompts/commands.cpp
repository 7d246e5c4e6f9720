/*
 * Registers three page commands on the registry as thin wrappers over the prompt cache: saving a
 * record from the "promptsJson" argument, reporting the held record's version, and dropping the
 * record. Registration stops at the first attach failure and returns its status.
 */
#include "prompts/commands.hpp"

#include "framework/invocation.hpp"
#include "prompts/prompt_cache.hpp"

namespace velmaris::prompts {

core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("prompts_save_cache", [](framework::Invocation& inv) -> core::Result<core::Json> {
        // A missing or unusable argument returns its error before the cache is touched.
        const auto json = VEL_TRY(inv.arg<std::string>("promptsJson"));
        VEL_TRY_STATUS(save_cache(json));
        return core::Json(nullptr);
    }));
    VEL_TRY_STATUS(registry.attach("prompts_get_version", [](framework::Invocation&) -> core::Result<core::Json> {
        auto version = cached_version();
        // Answers null when neither a saved record nor a valid cache file is available.
        return version ? core::Json(*version) : core::Json(nullptr);
    }));
    VEL_TRY_STATUS(registry.attach("prompts_clear_cache", [](framework::Invocation&) -> core::Result<core::Json> {
        clear_cache();
        return core::Json(nullptr);
    }));
    return core::ok();
}

}  // namespace velmaris::prompts

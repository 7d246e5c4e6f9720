/*
 * Registers four updater commands on the framework's registry. Each handler takes the database
 * pool from the managed AppState named "state" and passes it to the updater functions; the update
 * check and the install also take an UpdaterConfig built anew on each call. The install forwards
 * every progress report to the page as an `update-progress` event.
 */
#include "updater/commands.hpp"

#include "core/deployment.hpp"
#include "framework/app.hpp"
#include "framework/invocation.hpp"
#include "state.hpp"
#include "updater/updater.hpp"

namespace velmaris::updater {
namespace {
using framework::Invocation;

// Fails when no AppState is managed under "state", before any updater work is done.
core::Result<database::sql::Pool> pool_of(Invocation& inv) {
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

// A configuration placed in managed state (tests) wins over the deployment's.
UpdaterConfig config_of(Invocation& inv) {
    // Otherwise the configuration is assembled from the process deployment settings, the app's
    // configured version and the running install directory.
    if (auto placed = inv.state().try_get<UpdaterConfig>()) return *placed;
    const auto deployment = core::process_deployment_settings();
    UpdaterConfig config;
    config.manifest_base = deployment.object_store_base;
    config.public_key = deployment.update_public_key;
    config.current_version = inv.app().config().version;
    config.install_dir = running_install_dir();
    return config;
}

}  // namespace

core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("get_update_channel", [](Invocation& inv) -> core::Result<std::string> {
        auto pool = VEL_TRY(pool_of(inv));
        return read_update_channel(pool);
    }));
    VEL_TRY_STATUS(registry.attach("set_update_channel", [](Invocation& inv) -> core::Status {
        // A missing or non-string "channel" argument fails before the pool is looked up.
        const auto channel = VEL_TRY(inv.arg<std::string>("channel"));
        auto pool = VEL_TRY(pool_of(inv));
        return set_update_channel(pool, channel);
    }));
    VEL_TRY_STATUS(registry.attach("check_for_update", [](Invocation& inv) -> core::Result<records::UpdateInfo> {
        auto pool = VEL_TRY(pool_of(inv));
        return check_for_update(pool, config_of(inv));
    }));
    VEL_TRY_STATUS(registry.attach("download_and_install_update", [](Invocation& inv) -> core::Status {
        auto pool = VEL_TRY(pool_of(inv));
        auto& events = inv.events();
        // The callback holds the invocation's event emitter by reference.
        return download_and_install_update(pool, config_of(inv), [&events](const UpdateProgress& progress) {
            (void)events.emit("update-progress", progress);  // an undelivered event is skipped
        });
    }));
    return core::ok();
}

}  // namespace velmaris::updater

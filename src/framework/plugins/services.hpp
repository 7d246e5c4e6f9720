// The facility operations of the page, one file per facility. Each add_*
// function registers its facility's operations with their permissions.
#pragma once

#include <functional>
#include <memory>

#include "core/result.hpp"
#include "framework/fs_scope.hpp"
#include "framework/plugins/router.hpp"
#include "framework/store.hpp"

namespace velmaris::framework::plugins {

// What the operations work on besides the application itself.
struct Services {
    App& app;
    std::shared_ptr<StoreManager> stores;
    std::shared_ptr<WindowFileScopes> file_scopes;
    // Starts the program anew; answers only when that failed.
    std::function<core::Status()> restart;
};

void add_store_operations(Router& router, const Services& services);
void add_window_operations(Router& router, const Services& services);
void add_app_operations(Router& router, const Services& services);
void add_path_operations(Router& router, const Services& services);
void add_process_operations(Router& router, const Services& services);
void add_clipboard_operations(Router& router, const Services& services);
void add_fs_operations(Router& router, const Services& services);
void add_event_operations(Router& router, const Services& services);

inline void add_all_operations(Router& router, const Services& services) {
    add_store_operations(router, services);
    add_window_operations(router, services);
    add_app_operations(router, services);
    add_path_operations(router, services);
    add_process_operations(router, services);
    add_clipboard_operations(router, services);
    add_fs_operations(router, services);
    add_event_operations(router, services);
}

// Restart of this process: saves every store, gives the single-instance
// claim up (when the application holds one in its managed state) and
// executes the program again with the same command line.
core::Status restart_process(App& app, StoreManager& stores);

}  // namespace velmaris::framework::plugins

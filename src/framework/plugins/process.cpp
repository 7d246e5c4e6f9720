// plugin:process|exit and plugin:process|restart (the update flow).
#include <fmt/format.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/log.hpp"
#include "framework/app.hpp"
#include "framework/plugins/services.hpp"
#include "framework/single_instance.hpp"

namespace velmaris::framework::plugins {
namespace {

constexpr const char* kLogTarget = "app_lib::process";

// /proc/self/cmdline ends each argument with a NUL, so each NUL closes one argument: "app\0--x\0"
// gives {"app", "--x"}. An empty argument between two NULs is kept.
std::vector<std::string> own_command_line() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::string current;
    for (const char c : raw) {
        if (c == '\0') {
            args.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // Keeps a final argument that lacks its terminating NUL.
    if (!current.empty()) args.push_back(std::move(current));
    return args;
}

}  // namespace

core::Status restart_process(App& app, StoreManager& stores) {
    core::log::info(kLogTarget, "Restarting the application");
    // A failed save is only logged; the restart goes ahead regardless.
    if (auto saved = stores.save_all(); !saved)
        core::log::error(kLogTarget, "Failed to save the stores before restarting: {}", saved.error().message);
    // The new image must find the instance claim free, or it would hand its
    // start to us and end.
    if (auto instance = app.state().try_get<SingleInstance>()) instance->release();
    auto args = own_command_line();
    if (args.empty()) return core::fail("Failed to restart: the command line is unknown");
    std::vector<char*> argv;
    // argv points into the strings of args, so args must outlive the execv call. The trailing
    // nullptr ends the array as execv requires.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Nothing of ours (sockets, lock files, pipes) survives into the new image.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv("/proc/self/exe", argv.data());
    // Reached only if execv returned, which happens only on failure; errno then holds the reason.
    return core::fail(fmt::format("Failed to restart: {}", std::strerror(errno)));
}

void add_process_operations(Router& router, const Services& services) {
    router.add("process", "exit",
               Operation{{"process:allow-exit"}, false, [](Invocation& in) -> core::Result<core::Json> {
                             // Without a code argument the exit code is 0.
                             const auto code = VEL_TRY(in.optional_arg<int>("code")).value_or(0);
                             if (!in.app().facilities().run_loop)
                                 return core::fail("The run loop is not available here");
                             in.app().run_loop().request_exit(code);
                             return nullptr;
                         }});
    // The restart function is copied into the lambda. If it is empty, the operation answers with
    // an error instead of calling it.
    auto restart = services.restart;
    router.add("process", "restart",
               Operation{{"process:allow-restart"}, false, [restart](Invocation&) -> core::Result<core::Json> {
                             if (!restart) return core::fail("Restarting is not available here");
                             VEL_TRY_STATUS(restart());
                             return nullptr;
                         }});
}

}  // namespace velmaris::framework::plugins

// The fakes of remote services as a program, for browser tests:
//
//   velmaris-fakes llm-providers [--port N]
//   velmaris-fakes object-store --root DIR [--port N]
//
// Prints "listening http://127.0.0.1:<port>" on one line once it accepts
// connections, then serves until SIGINT or SIGTERM. The provider fake is
// scripted over HTTP (POST /fake/queue, POST /fake/reply-text); the object
// store serves the files under DIR at their relative paths.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fakes/llm_providers.hpp"
#include "fakes/object_store.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmaris;

int usage() {
    std::fprintf(stderr, "usage: velmaris-fakes llm-providers|object-store [--root DIR] [--port N]\n");
    return 2;
}

void wait_for_stop_signal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    int received = 0;
    sigwait(&signals, &received);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string service = argv[1];
    std::uint16_t port = 0;
    fs::path root;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port") port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
        else if (option == "--root") root = argv[i + 1];
        else return usage();
    }
    // Blocked before any server thread starts, so only sigwait sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (service == "llm-providers") {
        fakes::FakeLlmProviders fake(port);
        std::printf("listening %s\n", fake.base_url().c_str());
        std::fflush(stdout);
        wait_for_stop_signal();
        return 0;
    }
    if (service == "object-store") {
        if (root.empty()) return usage();
        fakes::FakeObjectStore store(port);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            store.put("/" + fs::relative(entry.path(), root).generic_string(), {.bytes = testing::read_file(entry.path())});
        }
        std::printf("listening %s\n", store.base_url().c_str());
        std::fflush(stdout);
        wait_for_stop_signal();
        return 0;
    }
    return usage();
}

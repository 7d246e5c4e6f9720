// The fake companion service as a program, for browser tests and trying the
// page by hand: velmaris-fake-companion [--port N] (default 5167; 0 picks a
// free port). Prints its base address on one line, serves until SIGINT or
// SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fakes/fake_companion.hpp"

int main(int argc, char** argv) {
    std::uint16_t port = 5167;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--port") == 0) port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // the server's threads inherit the mask

    velmaris::fakes::FakeCompanion companion(port);
    std::printf("%s\n", companion.base_url().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}

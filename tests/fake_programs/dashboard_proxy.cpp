// The fake dashboard proxy as a program, for browser tests and trying the
// dashboard feed by hand:
//
//   velmaris-fake-dashboard-proxy [port]
//
// Prints its base address (what VELMARIS_PROXY_URL should hold), then serves
// the built-in releases, milestones and known issues until it is stopped.
#include <cstdio>
#include <string>

#include "fakes/dashboard_proxy.hpp"

int main(int argc, char** argv) {
    const auto port = argc > 1 ? static_cast<std::uint16_t>(std::stoi(argv[1])) : std::uint16_t{0};
    velmaris::testing::FakeDashboardProxy fake(port);
    std::printf("%s\n", fake.base_url().c_str());
    std::fflush(stdout);
    fake.wait();
    return 0;
}

// The fake analytics and crash-report services as a program: prints the
// analytics host and the crash-report DSN, one per line, serves until killed.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "fakes/capture_endpoints.hpp"

int main() {
    velmaris::fakes::AnalyticsEndpoint analytics;
    velmaris::fakes::CrashEndpoint crash;
    std::printf("%s\n%s\n", analytics.host().c_str(), crash.dsn().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}

// The fake language-model providers as a program, for browser tests:
//
//   velmaris-fake-llm-providers [port]
//
// Prints its base address (for the four *_api_base deployment settings),
// then serves until it is stopped. Scripted over HTTP: POST /fake/queue with
// {"status":…,"body":…,"delay_ms":…} queues one reply; POST /fake/reply-text
// sets the text of the default replies.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fakes/llm_providers.hpp"

int main(int argc, char** argv) {
    const auto port = argc > 1 ? static_cast<std::uint16_t>(std::stoi(argv[1])) : std::uint16_t{0};
    velmaris::fakes::FakeLlmProviders fake(port);
    std::printf("%s\n", fake.base_url().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}

// The fake cloud API as a program, for browser tests and by hand:
//   velmaris-fake-cloud-api [pull-batch.json]   prints its base URL, serves until killed.
//   velmaris-fake-cloud-api --platform seed.json  also plays the account platform (see the fake).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/cloud_api.hpp"

int main(int argc, char** argv) {
    velmaris::fakes::CloudApi api;
    if (argc > 2 && std::string(argv[1]) == "--platform") {
        std::ifstream file(argv[2]);
        api.enable_platform(nlohmann::json::parse(file));
    } else if (argc > 1) {
        std::ifstream file(argv[1]);
        std::stringstream text;
        text << file.rdbuf();
        api.set_pull_batch(text.str());
    }
    std::printf("%s\n", api.base_url().c_str());
    std::fflush(stdout);
    api.server().wait();
}

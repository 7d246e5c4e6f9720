// The fake cloud API as a program, for browser tests and by hand:
//   velmaris-fake-cloud-api [pull-batch.json]   prints its base URL, serves until killed.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fakes/cloud_api.hpp"

int main(int argc, char** argv) {
    velmaris::fakes::CloudApi api;
    if (argc > 1) {
        std::ifstream file(argv[1]);
        std::stringstream text;
        text << file.rdbuf();
        api.set_pull_batch(text.str());
    }
    std::printf("%s\n", api.base_url().c_str());
    std::fflush(stdout);
    api.server().wait();
}

// The fake update store as a program, for browser tests and trying the
// updater by hand:
//
//   velmaris-fake-update-store [port] [version]
//
// Prints its bucket base (what the deployment's object_store_base should
// hold), then offers `version` (1.5.20 when none is given) on both channels
// with an unsigned placeholder package, so a download is refused at the
// signature check.
#include <cstdio>
#include <string>

#include "fakes/update_store.hpp"

int main(int argc, char** argv) {
    const auto port = argc > 1 ? static_cast<std::uint16_t>(std::stoi(argv[1])) : std::uint16_t{0};
    const std::string version = argc > 2 ? argv[2] : "1.5.20";
    velmaris::testing::FakeUpdateStore fake(port);
    fake.add_package("velmaris.tar.gz", {std::string(4096, 'x')});
    const auto manifest = velmaris::testing::FakeUpdateStore::manifest(version, fake.package_url("velmaris.tar.gz"), "");
    fake.set_manifest("stable", manifest);
    fake.set_manifest("rc", manifest);
    std::printf("%s\n", fake.base_url().c_str());
    std::fflush(stdout);
    fake.wait();
    return 0;
}

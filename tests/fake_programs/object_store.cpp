// The fake object store as a program, for browser tests:
//
//   velmaris-fake-object-store ROOT [port]
//
// Serves every file under ROOT at its relative path (ROOT/models/llm/x.gguf
// as /models/llm/x.gguf). Prints its base address (for object_store_base),
// then serves until it is stopped.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fakes/object_store.hpp"
#include "support/temp_dir.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmaris-fake-object-store ROOT [port]\n");
        return 2;
    }
    const fs::path root = argv[1];
    const auto port = argc > 2 ? static_cast<std::uint16_t>(std::stoi(argv[2])) : std::uint16_t{0};
    velmaris::fakes::FakeObjectStore store(port);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            store.put("/" + fs::relative(entry.path(), root).generic_string(),
                      {.bytes = velmaris::testing::read_file(entry.path())});
    std::printf("%s\n", store.base_url().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}

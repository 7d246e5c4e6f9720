// velmaris-test-host: the whole core on the headless backend, with the built
// page and the bridge served on 127.0.0.1 for the browser tests. Built for
// tests only, never installed.
//
//   velmaris-test-host --page <built page folder> --root <empty folder>
//
// Every folder of the program (home, data, config, runtime) lies under the
// root. Once the application is set up it prints one line
// "VELMARIS_TEST_HOST_READY <base url>"; SIGTERM ends it.
//
// Test knobs (environment): VELMARIS_TEST_EMBEDDINGS=hashed installs a
// deterministic embedding source, so meetings can be indexed and asked about;
// VELMARIS_TEST_CLOUD_ROUTE=off starts with the cloud route off, so the
// start-up jobs run on the device and the configured provider;
// VELMARIS_TEST_X11_INPUT=1 (a build with the desktop backend, a display)
// gives it the X clipboard and synthetic key strokes, so dictation types into
// another program's window.
#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "framework/app.hpp"
#include "framework/headless/program.hpp"
#include "lib/start.hpp"
#include "local_ai.hpp"
#include "state.hpp"
#include "test_host/hashed_embeddings.hpp"
#include "test_host/page_windows.hpp"
#include "test_host/web_server.hpp"
#include "test_host/x11_input.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velmaris;

std::string random_token() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    std::string hex;
    for (const unsigned char b : bytes) hex += fmt::format("{:02x}", b);
    return hex;
}

bool prepare_root(const fs::path& root) {
    std::error_code ec;
    for (const char* sub : {"home", "data", "config", "runtime", "tmp"}) {
        fs::create_directories(root / sub, ec);
        if (ec) return false;
    }
    ::chmod((root / "runtime").c_str(), 0700);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    return true;
}

// Prints the ready line once the database set-up has placed AppState.
void announce_when_ready(framework::App& app, std::string base_url) {
    std::thread([&app, base_url = std::move(base_url)] {
        while (!app.state().has<shell::AppState>()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string line = "VELMARIS_TEST_HOST_READY " + base_url + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }).detach();
}

bool knob_is(const char* name, std::string_view value) {
    const char* given = std::getenv(name);
    return given && value == given;
}

void apply_test_knobs() {
    if (knob_is("VELMARIS_TEST_EMBEDDINGS", "hashed")) rag::set_embedding_source(std::make_shared<test_host::HashedWords>());
    if (knob_is("VELMARIS_TEST_CLOUD_ROUTE", "off")) local_ai::set_cloud_route_active(false);
}

}  // namespace

int main(int argc, char** argv) {
    fs::path page;
    fs::path root;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--page") page = fs::absolute(argv[i + 1]);
        else if (flag == "--root") root = fs::absolute(argv[i + 1]);
    }
    if (page.empty() || root.empty()) {
        std::fprintf(stderr, "usage: velmaris-test-host --page <folder> --root <folder>\n");
        return 2;
    }
    if (sodium_init() < 0 || !prepare_root(root)) {
        std::fprintf(stderr, "velmaris-test-host: cannot prepare %s\n", root.c_str());
        return 1;
    }
    setenv("VELMARIS_PAGE_DIR", page.c_str(), 1);
    apply_test_knobs();

    test_host::WebServer server(page, random_token());
    if (auto started = server.start(); !started) {
        std::fprintf(stderr, "velmaris-test-host: %s\n", started.error().message.c_str());
        return 1;
    }
    // The page connects back to the bridge over a WebSocket on this port;
    // sources a browser test gives (its fake services) are kept.
    const char* given_sources = std::getenv("VELMARIS_DEPLOY_EXTRA_CONNECT_SOURCES");
    setenv("VELMARIS_DEPLOY_EXTRA_CONNECT_SOURCES",
           fmt::format("ws://127.0.0.1:{} {}", server.port(), given_sources ? given_sources : "").c_str(), 1);

    auto backend = [&server](const framework::AppConfig& config,
                             const core::Paths& paths) -> core::Result<framework::Facilities> {
        auto facilities = framework::headless::make_program_facilities(config, paths);
        if (!facilities) return facilities;
        if (knob_is("VELMARIS_TEST_X11_INPUT", "1") && !test_host::use_x11_input(*facilities))
            std::fprintf(stderr, "velmaris-test-host: no X11 input here (no display, or no desktop backend)\n");
        facilities->windows = std::make_shared<test_host::PageWindows>(
            facilities->windows, [&server](std::shared_ptr<framework::Bridge> bridge) {
                auto& app = bridge->app();
                app.events().listen_all([&server](const framework::Event& event) { server.deliver(event); });
                server.set_bridge(std::move(bridge));
                announce_when_ready(app, server.base_url());
            });
        return facilities;
    };
    char* program[] = {argv[0], nullptr};
    const int code = shell::start_application(1, program, backend);
    server.stop();
    return code;
}

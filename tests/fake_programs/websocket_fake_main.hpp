// The body of a WebSocket fake's program, for browser tests:
//
//     velmaris-fake-<name> [SCRIPT.json]
//
// SCRIPT.json: {"connections":[<script>, …], "fallback":<script>} in the
// script form of the fake's Script::from_json (`fallback` when no file is
// given). Prints {"port":N} first, then one JSON line per event
// ({"connection":i,"event":"frame","bytes":3200}, …). Ends when standard
// input closes.
#pragma once

#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace velmaris::testing {

// `last_frame_bytes(record)` is the size of the record's latest binary frame, if any.
template <class Fake, class Script, class LastFrameBytes>
int run_websocket_fake(int argc, char** argv, Script fallback, LastFrameBytes last_frame_bytes) {
    std::vector<Script> scripts;
    if (argc > 1) {
        std::ifstream file(argv[1]);
        if (!file) {
            std::cerr << "cannot read the script file\n";
            return 2;
        }
        try {
            const auto config = core::Json::parse(file);
            for (const auto& entry : config.value("connections", core::Json::array()))
                scripts.push_back(Script::from_json(entry));
            if (config.contains("fallback")) fallback = Script::from_json(config["fallback"]);
        } catch (const std::exception& error) {
            std::cerr << "invalid script: " << error.what() << "\n";
            return 2;
        }
    }
    Fake fake(std::move(scripts), std::move(fallback));
    std::mutex out;
    fake.on_change([&](std::size_t index, const std::string& what) {
        const auto records = fake.connections();
        core::Json line = {{"connection", index}, {"event", what}};
        if (index < records.size()) {
            const auto& record = records[index];
            if (what == "request") line["target"] = record.target;
            if (what == "frame") {
                if (const std::optional<std::size_t> bytes = last_frame_bytes(record)) line["bytes"] = *bytes;
            }
            if (what == "text" && !record.texts.empty()) line["text"] = record.texts.back();
            if (what == "closed" && record.client_close_code) line["code"] = *record.client_close_code;
        }
        std::lock_guard lock(out);
        std::cout << line.dump() << std::endl;
    });
    std::cout << core::Json({{"port", fake.port()}}).dump() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    fake.stop();
    return 0;
}

}  // namespace velmaris::testing

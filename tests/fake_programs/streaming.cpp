// The fake streaming service as a program, for browser tests:
//
//     velmaris-fake-streaming [SCRIPT.json]
//
// SCRIPT.json: {"connections":[<script>, …], "fallback":<script>} with the
// script form of StreamingScript::from_json. Prints {"port":N} on the first
// line, then one JSON line per event ({"connection":i,"event":"frame",
// "bytes":3200}, …). Ends when standard input closes.
#include <fstream>
#include <iostream>
#include <mutex>

#include "fakes/streaming_service.hpp"

int main(int argc, char** argv) {
    using velmaris::testing::FakeStreamingService;
    using velmaris::testing::StreamingScript;
    std::vector<StreamingScript> scripts;
    StreamingScript fallback = StreamingScript::accept();
    if (argc > 1) {
        std::ifstream file(argv[1]);
        if (!file) {
            std::cerr << "cannot read the script file\n";
            return 2;
        }
        try {
            const auto config = velmaris::core::Json::parse(file);
            for (const auto& entry : config.value("connections", velmaris::core::Json::array()))
                scripts.push_back(StreamingScript::from_json(entry));
            if (config.contains("fallback")) fallback = StreamingScript::from_json(config["fallback"]);
        } catch (const std::exception& error) {
            std::cerr << "invalid script: " << error.what() << "\n";
            return 2;
        }
    }
    FakeStreamingService fake(std::move(scripts), std::move(fallback));
    std::mutex out;
    fake.on_change([&](std::size_t index, const std::string& what) {
        const auto records = fake.connections();
        velmaris::core::Json line = {{"connection", index}, {"event", what}};
        if (index < records.size()) {
            const auto& record = records[index];
            if (what == "request") line["target"] = record.target;
            if (what == "frame" && !record.frames.empty()) line["bytes"] = record.frames.back().size();
            if (what == "text" && !record.texts.empty()) line["text"] = record.texts.back();
            if (what == "closed" && record.client_close_code) line["code"] = *record.client_close_code;
        }
        std::lock_guard lock(out);
        std::cout << line.dump() << std::endl;
    });
    std::cout << velmaris::core::Json({{"port", fake.port()}}).dump() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    fake.stop();
    return 0;
}

// The fake dictation service as a program, for browser tests:
//
//     velmaris-fake-dictation [SCRIPT.json]
//
// SCRIPT.json: {"connections":[<script>, …], "fallback":<script>} with the
// script form of DictationScript::from_json (the standard script when no
// file is given). Prints {"port":N} first, then one JSON line per event
// ({"connection":i,"event":"frame","bytes":3200}, …). Ends when standard
// input closes.
#include <fstream>
#include <iostream>
#include <mutex>

#include "fakes/dictation_service.hpp"

int main(int argc, char** argv) {
    using velmaris::testing::DictationScript;
    using velmaris::testing::FakeDictationService;
    std::vector<DictationScript> scripts;
    DictationScript fallback = DictationScript::standard();
    if (argc > 1) {
        std::ifstream file(argv[1]);
        if (!file) {
            std::cerr << "cannot read the script file\n";
            return 2;
        }
        try {
            const auto config = velmaris::core::Json::parse(file);
            for (const auto& entry : config.value("connections", velmaris::core::Json::array()))
                scripts.push_back(DictationScript::from_json(entry));
            if (config.contains("fallback")) fallback = DictationScript::from_json(config["fallback"]);
        } catch (const std::exception& error) {
            std::cerr << "invalid script: " << error.what() << "\n";
            return 2;
        }
    }
    FakeDictationService fake(std::move(scripts), std::move(fallback));
    std::mutex out;
    fake.on_change([&](std::size_t index, const std::string& what) {
        const auto records = fake.connections();
        velmaris::core::Json line = {{"connection", index}, {"event", what}};
        if (index < records.size()) {
            const auto& record = records[index];
            if (what == "request") line["target"] = record.target;
            if (what == "frame" && !record.frame_sizes.empty()) line["bytes"] = record.frame_sizes.back();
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

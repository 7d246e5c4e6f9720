// The fake generative-language service as a program, for browser tests and
// trying the schedule import by hand:
//
//   velmaris-fake-generative-language [port] [model-text-file]
//
// Prints its base address, then answers every generateContent call with the
// model text of the file (a two-class timetable when none is given).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fakes/generative_language_fake.hpp"

int main(int argc, char** argv) {
    const auto port = argc > 1 ? static_cast<std::uint16_t>(std::stoi(argv[1])) : std::uint16_t{0};
    std::string text =
        R"({"classes":[{"course_name":"Organic Chemistry I","instructor":"Dr. Jane O'Neil","day":"Monday",)"
        R"("start_time":"9:00 AM","end_time":"10:15 AM","location":"Hall B"},{"course_name":"Calculus II",)"
        R"("instructor":"","day":"Wednesday","start_time":"1:30 PM","end_time":"2:45 PM","location":"Room 4"}]})";
    if (argc > 2) {
        std::ifstream file(argv[2], std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        text = content.str();
    }
    velmaris::testing::FakeGenerativeLanguage fake(port);
    fake.always_reply_with_model_text(text);
    std::printf("%s\n", fake.base_url().c_str());
    std::fflush(stdout);
    fake.wait();
    return 0;
}

// The fake dictation service as a program (see websocket_fake_main.hpp); the
// standard script when no file is given.
#include "fake_programs/websocket_fake_main.hpp"
#include "fakes/dictation_service.hpp"

int main(int argc, char** argv) {
    using namespace velmaris::testing;
    return run_websocket_fake<FakeDictationService>(
        argc, argv, DictationScript::standard(), [](const DictationConnectionRecord& record) {
            return record.frame_sizes.empty() ? std::nullopt : std::optional(record.frame_sizes.back());
        });
}

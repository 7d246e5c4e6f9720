// The fake streaming service as a program (see websocket_fake_main.hpp); it
// accepts and stays silent when no file is given.
#include "fake_programs/websocket_fake_main.hpp"
#include "fakes/streaming_service.hpp"

int main(int argc, char** argv) {
    using namespace velmaris::testing;
    return run_websocket_fake<FakeStreamingService>(
        argc, argv, StreamingScript::accept(), [](const StreamingConnectionRecord& record) {
            return record.frames.empty() ? std::nullopt : std::optional(record.frames.back().size());
        });
}

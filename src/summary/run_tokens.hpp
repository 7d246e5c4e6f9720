// Which summary run of a meeting is the newest. Every run takes a token when
// it starts; a run records its outcome (result, failure, events) only while
// its token is still the meeting's newest, so a slower run that was
// superseded by a later one stores and announces nothing.
//
// Thread-safe. The check and the write happen under one lock, so a newer run
// that starts while an older one is storing waits until that write is done.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velmaris::summary {

struct RunToken {
    std::string meeting_id;
    std::uint64_t number = 0;
};

RunToken begin_run(const std::string& meeting_id);

// Runs `write` and answers true when `token` is the meeting's newest run;
// answers false without running it otherwise.
bool write_if_newest(const RunToken& token, const std::function<void()>& write);

// Whether the token is still the newest (for skipping work early).
bool is_newest(const RunToken& token);

}  // namespace velmaris::summary

// One dictation session: start (connect or reuse the warm connection, send
// the start frame, open the microphone), stop (finalize), cancel, toggle
// and finish (inject the text, publish `dictation-done`, back to idle after
// the result has been shown).
//
// Every operation runs on a runtime worker and reports what goes wrong
// through `dictation-error` / `dictation-state`, never to its caller.
#pragma once

#include <optional>
#include <string>

#include "dictation/connection.hpp"
#include "dictation/session_state.hpp"
#include "framework/app.hpp"
#include "records/issue_feed_records.hpp"

namespace velmaris::dictation::session {

void start(framework::App& app);
void stop(framework::App& app);
void cancel(framework::App& app);
void toggle(framework::App& app);
void finish(framework::App& app, TargetApp target, std::string text, bool raw_fallback,
            std::optional<records::LatencyMs> latency);
// Runs finish() as a task; returns at once.
void spawn_finish(framework::App& app, TargetApp target, std::string text, bool raw_fallback,
                  std::optional<records::LatencyMs> latency);

// The warm connection's sender while its task runs.
CommandSender current_sender();
// Shuts the warm connection down (dictation disabled, new credentials).
void close_warm_socket();
// Empties the warm slot when it holds `ended` (the task's own clean-up).
void forget_sender(const CommandSender& ended);

// How long the result stays on screen before the session returns to idle.
void set_result_display_times(std::chrono::milliseconds done, std::chrono::milliseconds raw_fallback);

}  // namespace velmaris::dictation::session

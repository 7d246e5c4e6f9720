// Application-level commands around the choice of models and of the
// transcription route: get_openrouter_models (synchronous, run off the main
// thread since it waits on the network), set_local_recording and
// preload_local_transcription_model (this edition has no local engine: it
// waits for the language load, logs and answers).
#pragma once

#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::shell {

core::Status attach_model_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::shell

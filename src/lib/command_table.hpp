// The fixed table of every command the page can call, with its mode. The
// bodies are attached by the subsystems that own them (see commands.hpp).
#pragma once

#include <array>
#include <span>

#include "framework/command_registry.hpp"

namespace velmaris::shell {

std::span<const framework::CommandName> command_table();

}  // namespace velmaris::shell

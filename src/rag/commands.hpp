// The retrieval commands of the page: chunking and indexing a meeting, its
// index status, the retrieval system prompt (shown, saved, reset), a question
// about one meeting, and the assistant command `ask_velm`. Log target:
// app_lib::rag::commands.
#pragma once

#include <string>

#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::rag {

core::Status attach_commands(framework::CommandRegistry& registry);

// The saved `rag_system_prompt` preference as stored (even empty), else the
// catalogue's English `rag_system` prompt; never fails.
std::string load_custom_system_prompt(const database::sql::Pool& pool);

}  // namespace velmaris::rag

#include "framework/app.hpp"

namespace velmaris::framework {

App::App(std::span<const CommandName> table, Dispatcher::Spawn spawn)
    : commands_(table), dispatcher_(*this, commands_, std::move(spawn)) {}

}  // namespace velmaris::framework

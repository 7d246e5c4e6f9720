/*
 * Tracks which names of a fixed command table have bodies. A body attaches only to a name in the
 * table, and only once; an attached body can then be marked to run off the main thread. Lookups
 * answer null when a name is absent.
 */
#include "framework/command_registry.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace velmaris::framework {

CommandRegistry::CommandRegistry(std::span<const CommandName> table) : table_(table) {}

core::Status CommandRegistry::attach_handler(std::string_view name, CommandHandler handler) {
    const auto* spec = find_in_table(name);
    if (!spec) return core::fail(fmt::format("Command {} is not in the command table", name));
    // The entry is keyed by the table's own name rather than the caller's text, so a second attach
    // of the same name is refused.
    if (attached_.contains(spec->name)) return core::fail(fmt::format("Command {} already has a body", name));
    attached_.emplace(spec->name, Entry{*spec, std::move(handler)});
    return core::ok();
}

core::Status CommandRegistry::run_off_main_thread(std::string_view name) {
    const auto it = attached_.find(name);
    // A name can be marked only after its body is attached.
    if (it == attached_.end()) return core::fail(fmt::format("Command {} has no body", name));
    it->second.off_main_thread = true;
    return core::ok();
}

const CommandRegistry::Entry* CommandRegistry::find_attached(std::string_view name) const {
    const auto it = attached_.find(name);
    return it == attached_.end() ? nullptr : &it->second;
}

const CommandName* CommandRegistry::find_in_table(std::string_view name) const {
    // A linear scan; when the table repeats a name, the first entry wins.
    const auto it = std::find_if(table_.begin(), table_.end(), [&](const CommandName& c) { return c.name == name; });
    return it == table_.end() ? nullptr : &*it;
}

std::vector<std::string> CommandRegistry::attached_names() const {
    std::vector<std::string> names;
    for (const auto& [name, entry] : attached_) names.emplace_back(name);
    // Sorted, so the listing does not depend on the map's order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace velmaris::framework

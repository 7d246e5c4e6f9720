// The command table and the bodies attached to it.
//
// The table is fixed when the program is built: every name with its mode.
// Each subsystem attaches the bodies of its own commands by name; attaching a
// name that is not in the table, or a name twice, is refused. A name without a
// body answers like an unknown name.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "framework/invocation.hpp"

namespace velmaris::framework {

enum class CommandMode { Sync, Async };

struct CommandName {
    std::string_view name;
    CommandMode mode;
};

using CommandHandler = std::function<core::Result<core::Json>(Invocation&)>;

namespace detail {
template <class R>
struct ResultValue;
template <class T>
struct ResultValue<core::Result<T>> {
    using type = T;
};
}  // namespace detail

class CommandRegistry {
public:
    struct Entry {
        CommandName spec;
        CommandHandler handler;
        // A synchronous command that waits on the network or the disk: it is
        // answered the same way, but runs as a task so the main thread never waits.
        bool off_main_thread = false;
    };

    explicit CommandRegistry(std::span<const CommandName> table);

    // `body` takes Invocation& and returns core::Result<T>: T may be
    // core::Json, void (answers null) or any value with a record codec.
    template <class F>
    core::Status attach(std::string_view name, F body) {
        using R = std::invoke_result_t<F&, Invocation&>;
        using T = typename detail::ResultValue<R>::type;
        return attach_handler(name, [body = std::move(body)](Invocation& invocation) -> core::Result<core::Json> {
            auto result = body(invocation);
            if (!result) return core::fail(std::move(result).error());
            if constexpr (std::is_void_v<T>) return core::Json(nullptr);
            else if constexpr (std::is_same_v<T, core::Json>) return std::move(*result);
            else return core::record::to_json(*result);
        });
    }

    core::Status attach_handler(std::string_view name, CommandHandler handler);

    // Marks an attached synchronous command to run off the main thread.
    core::Status run_off_main_thread(std::string_view name);

    // Only names that have a body.
    const Entry* find_attached(std::string_view name) const;
    const CommandName* find_in_table(std::string_view name) const;
    std::span<const CommandName> table() const { return table_; }
    std::vector<std::string> attached_names() const;

private:
    std::span<const CommandName> table_;
    std::unordered_map<std::string_view, Entry> attached_;
};

}  // namespace velmaris::framework

// Managed state: one shared value per type for the life of the application.
// A second placement of a type is refused and the offered value dropped.
// Commands look values up by type; before a value is placed, the lookup
// gives the "state not managed" text that names the command's parameter.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <memory>
#include <shared_mutex>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <fmt/format.h>

#include "core/result.hpp"

namespace velmaris::framework {

class ManagedState {
public:
    // True when placed; false when a value of this type was placed before
    // (the first stays, `value` is released).
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::unique_lock lock(mutex_);
        return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
    }

    template <class T>
    std::shared_ptr<T> try_get() const {
        std::shared_lock lock(mutex_);
        const auto it = values_.find(std::type_index(typeid(T)));
        if (it == values_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    template <class T>
    bool has() const {
        return try_get<T>() != nullptr;
    }

    template <class T>
    core::Result<std::shared_ptr<T>> require(std::string_view parameter, std::string_view command) const {
        if (auto value = try_get<T>()) return value;
        return core::fail(not_managed_text(parameter, command));
    }

    static std::string not_managed_text(std::string_view parameter, std::string_view command) {
        return fmt::format(
            "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
            parameter, command);
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace velmaris::framework

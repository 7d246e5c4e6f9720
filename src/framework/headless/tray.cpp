/*
 * HeadlessTray keeps its menu and a replacement count under a mutex. HeadlessTrayHost keeps trays
 * by id in a map under its own mutex and hands its FailureSwitch to every tray it creates, so one
 * switch makes "create" or any tray's "set_menu" fail.
 */
#include "framework/headless/tray.hpp"

#include <fmt/format.h>

namespace velmaris::framework::headless {

HeadlessTray::HeadlessTray(TraySpec spec, FailureSwitch& failures)
    : id_(std::move(spec.id)),
      tooltip_(std::move(spec.tooltip)),
      on_menu_(std::move(spec.on_menu)),
      failures_(failures),
      menu_(std::move(spec.menu)) {}

core::Status HeadlessTray::set_menu(Menu menu) {
    // The failure check comes before the lock, so a planned failure leaves the menu and the count
    // unchanged.
    VEL_TRY_STATUS(failures_.check("set_menu"));
    std::lock_guard lock(mutex_);
    menu_ = std::move(menu);
    ++updates_;
    return core::ok();
}

Menu HeadlessTray::menu() const {
    std::lock_guard lock(mutex_);
    return menu_;
}

std::size_t HeadlessTray::menu_updates() const {
    std::lock_guard lock(mutex_);
    return updates_;
}

void HeadlessTray::choose(const std::string& item_id) const {
    // on_menu_ is only set in the constructor, so it is read without the lock; a tray built
    // without a handler ignores choices.
    if (on_menu_) on_menu_(item_id);
}

core::Result<std::shared_ptr<Tray>> HeadlessTrayHost::create(TraySpec spec) {
    VEL_TRY_STATUS(failures_.check("create"));
    std::lock_guard lock(mutex_);
    if (trays_.contains(spec.id)) return core::fail(fmt::format("a tray with the id `{}` already exists", spec.id));
    // The id is copied before spec is moved into the tray, since the move may empty spec.id.
    auto id = spec.id;
    auto tray = std::make_shared<HeadlessTray>(std::move(spec), failures_);
    trays_.emplace(std::move(id), tray);
    return std::shared_ptr<Tray>(tray);
}

std::shared_ptr<Tray> HeadlessTrayHost::find(const std::string& id) const { return tray(id); }

// Answers nullptr for an unknown id.
std::shared_ptr<HeadlessTray> HeadlessTrayHost::tray(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
}

}  // namespace velmaris::framework::headless

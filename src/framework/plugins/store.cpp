// plugin:store|… — the store files of framework/store.hpp, by resource id.
#include <fmt/format.h>

#include "framework/plugins/services.hpp"

namespace velmaris::framework::plugins {
namespace {

constexpr const char* kPermission = "store:default";

core::Result<std::shared_ptr<Store>> open_store(StoreManager& stores, Invocation& in) {
    const auto rid = VEL_TRY(in.arg<std::uint32_t>("rid"));
    if (auto store = stores.find(rid)) return store;
    return core::fail(fmt::format("Store {} is not open", rid), core::ErrorKind::NotFound);
}

Operation store_operation(std::function<core::Result<core::Json>(Invocation&)> run) {
    return Operation{{kPermission}, false, std::move(run)};
}

}  // namespace

void add_store_operations(Router& router, const Services& services) {
    auto stores = services.stores;
    router.add("store", "load", store_operation([stores](Invocation& in) -> core::Result<core::Json> {
                   const auto path = VEL_TRY(in.arg<std::string>("path"));
                   StoreOptions options;
                   options.auto_save = VEL_TRY(in.optional_arg<bool>("autoSave")).value_or(false);
                   if (auto defaults = VEL_TRY(in.optional_arg<core::Json>("defaults"));
                       defaults && defaults->is_object())
                       options.defaults = std::move(*defaults);
                   const auto store = VEL_TRY(stores->load(path, options));
                   return store->resource_id();
               }));
    router.add("store", "get", store_operation([stores](Invocation& in) -> core::Result<core::Json> {
                   const auto store = VEL_TRY(open_store(*stores, in));
                   const auto key = VEL_TRY(in.arg<std::string>("key"));
                   const auto value = store->get(key);
                   core::Json answer = core::Json::object();
                   answer["exists"] = value.has_value();
                   answer["value"] = value.value_or(nullptr);
                   return answer;
               }));
    router.add("store", "set", store_operation([stores](Invocation& in) -> core::Result<core::Json> {
                   const auto store = VEL_TRY(open_store(*stores, in));
                   const auto key = VEL_TRY(in.arg<std::string>("key"));
                   auto value = VEL_TRY(in.optional_arg<core::Json>("value")).value_or(nullptr);
                   VEL_TRY_STATUS(store->set(key, std::move(value)));
                   return nullptr;
               }));
    router.add("store", "has", store_operation([stores](Invocation& in) -> core::Result<core::Json> {
                   const auto store = VEL_TRY(open_store(*stores, in));
                   return store->has(VEL_TRY(in.arg<std::string>("key")));
               }));
    router.add("store", "delete", store_operation([stores](Invocation& in) -> core::Result<core::Json> {
                   const auto store = VEL_TRY(open_store(*stores, in));
                   return VEL_TRY(store->remove(VEL_TRY(in.arg<std::string>("key"))));
               }));
    router.add("store", "save", store_operation([stores](Invocation& in) -> core::Result<core::Json> {
                   const auto store = VEL_TRY(open_store(*stores, in));
                   VEL_TRY_STATUS(store->save());
                   return nullptr;
               }));
}

}  // namespace velmaris::framework::plugins

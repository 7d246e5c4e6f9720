// plugin:event|emit and plugin:event|emit_to — events sent by the page (the
// bridge's "emit" message arrives here too). Delivery to windows is best
// effort: a window that went away does not fail the sender.
#include "framework/app.hpp"
#include "framework/plugins/services.hpp"

namespace velmaris::framework::plugins {

void add_event_operations(Router& router, const Services&) {
    router.add("event", "emit",
               Operation{{"core:event:default"}, false, [](Invocation& in) -> core::Result<core::Json> {
                             const auto event = VEL_TRY(in.arg<std::string>("event"));
                             auto payload = VEL_TRY(in.optional_arg<core::Json>("payload")).value_or(nullptr);
                             (void)in.events().emit(event, std::move(payload));
                             return nullptr;
                         }});
    router.add("event", "emit_to",
               Operation{{"core:event:default"}, false, [](Invocation& in) -> core::Result<core::Json> {
                             const auto target = VEL_TRY(in.arg<std::string>("target"));
                             const auto event = VEL_TRY(in.arg<std::string>("event"));
                             auto payload = VEL_TRY(in.optional_arg<core::Json>("payload")).value_or(nullptr);
                             (void)in.events().emit_to(target, event, std::move(payload));
                             return nullptr;
                         }});
}

}  // namespace velmaris::framework::plugins

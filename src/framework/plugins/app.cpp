// plugin:app|… — what the page reads about the application.
#include "framework/app.hpp"

#include "framework/plugins/services.hpp"

namespace velmaris::framework::plugins {

void add_app_operations(Router& router, const Services&) {
    router.add("app", "version", Operation{{"core:app:default"}, false, [](Invocation& in) -> core::Result<core::Json> {
                                               return in.app().config().version;
                                           }});
}

}  // namespace velmaris::framework::plugins

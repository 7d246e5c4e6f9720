// plugin:clipboard-manager|write_text — the desktop clipboard.
#include "framework/app.hpp"
#include "framework/plugins/services.hpp"

namespace velmaris::framework::plugins {

void add_clipboard_operations(Router& router, const Services&) {
    router.add("clipboard-manager", "write_text",
               Operation{{"clipboard-manager:allow-write-text"}, false, [](Invocation& in) -> core::Result<core::Json> {
                             // A missing or non-string text argument ends the call with the
                             // invocation's error.
                             const auto text = VEL_TRY(in.arg<std::string>("text"));
                             // The facility flag is checked before clipboard() is touched, so
                             // where no clipboard exists the page gets an error instead.
                             if (!in.app().facilities().clipboard)
                                 return core::fail("The clipboard is not available here");
                             VEL_TRY_STATUS(in.app().clipboard().write_text(text));
                             return nullptr;
                         }});
}

}  // namespace velmaris::framework::plugins

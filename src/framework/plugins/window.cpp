// plugin:window|… — the page's window calls. Every operation acts on the
// window named by `label`, or on the calling window when it is left out.
// Any window may be read; only the caller's own window may be moved, sized,
// titled or dragged, and another window is brought forward only when the
// caller's capability names it (the overlays bring `main` forward).
#include <fmt/format.h>

#include "framework/app.hpp"
#include "framework/plugins/services.hpp"

namespace velmaris::framework::plugins {
namespace {

constexpr const char* kDefault = "core:window:default";

// What an operation may do to a window other than the caller's.
enum class Reach { Read, Raise, OwnOnly };

core::Result<std::shared_ptr<Window>> target_window(Invocation& in, Reach reach) {
    const auto label = VEL_TRY(in.optional_arg<std::string>("label")).value_or(in.window_label());
    const bool allowed = reach == Reach::Read || label == in.window_label() ||
                         (reach == Reach::Raise && in.app().config().may_raise(in.window_label(), label));
    if (!allowed)
        return core::fail(fmt::format("{} not allowed on window `{}` for window `{}`", in.command(), label,
                                      in.window_label()),
                          core::ErrorKind::InvalidInput);
    if (!in.app().facilities().windows) return core::fail("Windows are not available here");
    if (auto window = in.app().windows().get(label)) return window;
    return core::fail(fmt::format("Window {} not found", label), core::ErrorKind::NotFound);
}

using WindowBody = std::function<core::Result<core::Json>(Window&, Invocation&)>;

Operation window_operation(std::vector<std::string> permissions, Reach reach, WindowBody body) {
    return Operation{std::move(permissions), false,
                     [reach, body = std::move(body)](Invocation& in) -> core::Result<core::Json> {
                         const auto window = VEL_TRY(target_window(in, reach));
                         return body(*window, in);
                     }};
}

// An operation that only changes the window and answers null.
Operation window_action(std::string permission, Reach reach, core::Status (Window::*action)()) {
    return window_operation({std::move(permission)}, reach, [action](Window& w, Invocation&) -> core::Result<core::Json> {
        VEL_TRY_STATUS((w.*action)());
        return nullptr;
    });
}

}  // namespace

void add_window_operations(Router& router, const Services&) {
    router.add("window", "get_all_windows",
               Operation{{kDefault}, false, [](Invocation& in) -> core::Result<core::Json> {
                             if (!in.app().facilities().windows) return core::Json::array();
                             return in.app().windows().labels();
                         }});
    router.add(
        "window", "scale_factor",
        window_operation({kDefault, "core:window:allow-scale-factor"}, Reach::Read,
                         [](Window& w, Invocation&) -> core::Result<core::Json> { return VEL_TRY(w.scale_factor()); }));
    router.add("window", "outer_position",
               window_operation({kDefault, "core:window:allow-outer-position"}, Reach::Read,
                                [](Window& w, Invocation&) -> core::Result<core::Json> {
                                    const auto position = VEL_TRY(w.outer_position());
                                    return core::Json{{"x", position.x}, {"y", position.y}};
                                }));
    router.add("window", "inner_size",
               window_operation({kDefault, "core:window:allow-inner-size"}, Reach::Read,
                                [](Window& w, Invocation&) -> core::Result<core::Json> {
                                    const auto size = VEL_TRY(w.inner_size());
                                    return core::Json{{"width", size.width}, {"height", size.height}};
                                }));
    router.add("window", "is_visible",
               window_operation({kDefault}, Reach::Read,
                                [](Window& w, Invocation&) -> core::Result<core::Json> { return w.is_visible(); }));
    router.add("window", "is_minimized",
               window_operation({kDefault}, Reach::Read,
                                [](Window& w, Invocation&) -> core::Result<core::Json> { return w.is_minimized(); }));
    router.add(
        "window", "set_position",
        window_operation({"core:window:allow-set-position"}, Reach::OwnOnly, [](Window& w, Invocation& in) -> core::Result<core::Json> {
            const auto x = VEL_TRY(in.arg<double>("x"));
            const auto y = VEL_TRY(in.arg<double>("y"));
            VEL_TRY_STATUS(w.set_position({x, y}));
            return nullptr;
        }));
    router.add(
        "window", "set_size",
        window_operation({"core:window:allow-set-size"}, Reach::OwnOnly, [](Window& w, Invocation& in) -> core::Result<core::Json> {
            const auto width = VEL_TRY(in.arg<double>("width"));
            const auto height = VEL_TRY(in.arg<double>("height"));
            VEL_TRY_STATUS(w.set_size({width, height}));
            return nullptr;
        }));
    router.add(
        "window", "set_title",
        window_operation({"core:window:allow-set-title"}, Reach::OwnOnly, [](Window& w, Invocation& in) -> core::Result<core::Json> {
            VEL_TRY_STATUS(w.set_title(VEL_TRY(in.arg<std::string>("title"))));
            return nullptr;
        }));
    router.add("window", "show", window_action("core:window:allow-show", Reach::Raise, &Window::show));
    router.add("window", "unminimize", window_action("core:window:allow-unminimize", Reach::Raise, &Window::unminimize));
    router.add("window", "set_focus", window_action("core:window:allow-set-focus", Reach::Raise, &Window::set_focus));
    router.add("window", "start_dragging", window_action("core:window:allow-start-dragging", Reach::OwnOnly, &Window::start_dragging));
}

}  // namespace velmaris::framework::plugins

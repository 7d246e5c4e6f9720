/*
 * Manages two always-on-top overlay windows, a small widget and a pill, and positions them on the
 * monitors. Window work is posted to the main thread, while the geometry helpers are plain
 * functions over the monitor list. Each widget move raises widget_moves and schedules a save after
 * the save delay; the save runs only if no later move happened meanwhile, so a drag stores just
 * its final position. show_pill hides the widget and places the pill so its horizontal centre and
 * bottom edge match the widget's, clamped to a monitor.
 */
#include "dictation/overlay.hpp"

#include <algorithm>
#include <atomic>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "dictation/prefs.hpp"
#include "lib/database_access.hpp"

namespace velmaris::dictation::overlay {
namespace {
constexpr std::string_view kTarget = "app_lib::dictation::overlay";
// Generation counter: each Moved event raises it and passes the new value to its delayed save.
std::atomic<std::uint64_t> widget_moves{0};
std::atomic<long long> save_delay_ms{400};

// Queues work for the main thread; callers return before the work runs.
void on_main(framework::App& app, std::function<void()> work) { app.main_thread().post(std::move(work)); }

std::shared_ptr<framework::Window> window(framework::App& app, const char* label) { return app.windows().get(label); }

void persist_widget_position(framework::App& app, std::uint64_t generation) {
    // Moves numbered 5, 6 and 7 within 400 ms schedule three saves; only the one for 7 still finds
    // widget_moves equal to its generation and saves.
    core::runtime().spawn_after(std::chrono::milliseconds(save_delay_ms.load()), [&app, generation] {
        if (widget_moves.load() != generation) return;
        // Read at save time, in logical units, not from the event.
        auto position = widget_position(app);
        if (!position) return;
        auto pool = shell::app_pool(app);
        // Without a pool nothing is saved and nothing is logged.
        if (!pool) return;
        if (auto saved = prefs::save_widget_position(*pool, {position->first, position->second}); !saved)
            core::log::warn("app_lib::dictation::overlay", "[dictation] failed to persist widget position: {}",
                            saved.error().message);
    });
}

core::Status create_overlay_window(framework::App& app, const char* label, double width, double height) {
    framework::WindowConfig config;
    config.label = label;
    config.url = std::string("index.html?window=") + label;
    config.title = "Velm Dictation";
    config.width = width;
    config.height = height;
    // Created hidden and unable to take focus; show_widget and show_pill make it visible later.
    config.visible = false;
    config.focus = false;
    config.focusable = false;
    config.resizable = config.minimizable = config.maximizable = config.closable = false;
    config.transparent = true;
    config.decorations = false;
    config.shadow = false;
    config.skip_taskbar = true;
    config.always_on_top = true;
    auto created = app.windows().create(config);
    if (!created) return core::fail(created.error().message);
    const auto [x, y] = initial_position(app.windows().monitors(), width, height);
    (void)(*created)->set_position({x, y});
    core::log::info(kTarget, "[dictation] created overlay window '{}'", label);
    return core::ok();
}
}  // namespace

std::pair<double, double> initial_position(const std::vector<framework::Monitor>& monitors, double width,
                                           double height) {
    const auto primary = std::find_if(monitors.begin(), monitors.end(), [](const auto& m) { return m.primary; });
    // With no primary monitor the window goes to (100, 100).
    if (primary == monitors.end()) return {100, 100};
    // Centred horizontally, 60 units above the bottom edge: a 1920×1080 primary at (0, 0) and a
    // 64×64 window give (928, 956).
    return {(primary->size.width - width) * 0.5 + primary->origin.x,
            primary->origin.y + primary->size.height - height - 60};
}

std::pair<double, double> clamp_to_monitor(const std::vector<framework::Monitor>& monitors, double x, double y,
                                           double width, double height) {
    if (monitors.empty()) return {x, y};
    // The monitor holding the top-left corner; left and top edges count as inside, right and
    // bottom edges do not.
    auto holder = std::find_if(monitors.begin(), monitors.end(), [&](const auto& m) {
        return m.origin.x <= x && x < m.origin.x + m.size.width && m.origin.y <= y && y < m.origin.y + m.size.height;
    });
    // A point on no monitor is clamped to the first one.
    const auto& m = holder == monitors.end() ? monitors.front() : *holder;
    // The max with the origin keeps the clamp range valid for windows wider than the monitor.
    // Example: monitor 1920 wide at 0, width 200, x 1800 gives max_x 1720, so x becomes 1720.
    const double max_x = std::max(m.origin.x, m.origin.x + m.size.width - width);
    const double max_y = std::max(m.origin.y, m.origin.y + m.size.height - height);
    return {std::clamp(x, m.origin.x, max_x), std::clamp(y, m.origin.y, max_y)};
}

std::pair<double, double> pill_position(const std::vector<framework::Monitor>& monitors,
                                        std::pair<double, double> anchor) {
    // Centres the pill under the widget's centre and aligns both bottom edges.
    return clamp_to_monitor(monitors, anchor.first + kWidgetSize / 2 - kPillWidth / 2,
                            anchor.second + kWidgetSize - kPillHeight, kPillWidth, kPillHeight);
}

void ensure_windows(framework::App& app) {
    on_main(app, [&app] {
        // The pill is made even if the widget later fails.
        if (!window(app, kPillLabel))
            if (auto made = create_overlay_window(app, kPillLabel, kPillWidth, kPillHeight); !made)
                core::log::error(kTarget, "[dictation] failed to create pill window: {}", made.error().message);
        // An existing widget returns here, so the move handler is attached only once, when this
        // call creates the widget.
        if (window(app, kWidgetLabel)) return;
        if (auto made = create_overlay_window(app, kWidgetLabel, kWidgetSize, kWidgetSize); !made) {
            core::log::error(kTarget, "[dictation] failed to create widget window: {}", made.error().message);
            return;
        }
        if (auto widget = window(app, kWidgetLabel))
            widget->on_event([&app](framework::WindowEvent& event) {
                if (event.kind() != framework::WindowEventKind::Moved) return;
                // The pre-increment gives this move its own generation number.
                persist_widget_position(app, ++widget_moves);
            });
    });
}

void show_widget(framework::App& app) {
    on_main(app, [&app] {
        if (auto widget = window(app, kWidgetLabel)) (void)widget->show();
    });
}

void show_pill(framework::App& app, std::optional<records::WidgetPosition> position) {
    on_main(app, [&app, position] {
        const auto monitors = app.windows().monitors();
        std::pair<double, double> anchor;
        // The anchor is the given position, else the widget's current position, else the default
        // spot for a widget-sized window.
        if (position) anchor = {position->x, position->y};
        else if (auto current = widget_position(app)) anchor = *current;
        else anchor = initial_position(monitors, kWidgetSize, kWidgetSize);
        const auto [x, y] = pill_position(monitors, anchor);
        // The widget is hidden while the pill shows.
        if (auto widget = window(app, kWidgetLabel)) (void)widget->hide();
        if (auto pill = window(app, kPillLabel)) {
            (void)pill->set_position({x, y});
            (void)pill->show();
        }
    });
}

void hide_pill(framework::App& app, bool show_widget_after) {
    on_main(app, [&app, show_widget_after] {
        if (auto pill = window(app, kPillLabel)) (void)pill->hide();
        if (!show_widget_after) return;
        if (auto widget = window(app, kWidgetLabel)) (void)widget->show();
    });
}

void hide_all(framework::App& app) {
    on_main(app, [&app] {
        if (auto pill = window(app, kPillLabel)) (void)pill->hide();
        if (auto widget = window(app, kWidgetLabel)) (void)widget->hide();
    });
}

void move_widget(framework::App& app, double x, double y) {
    on_main(app, [&app, x, y] {
        auto widget = window(app, kWidgetLabel);
        if (!widget) return;
        // Clamped with the widget's size, so it stays fully on a monitor when it fits.
        const auto [cx, cy] = clamp_to_monitor(app.windows().monitors(), x, y, kWidgetSize, kWidgetSize);
        (void)widget->set_position({cx, cy});
    });
}

std::optional<std::pair<double, double>> widget_position(framework::App& app) {
    auto widget = window(app, kWidgetLabel);
    if (!widget) return std::nullopt;
    auto outer = widget->outer_position();
    auto scale = widget->scale_factor();
    // A missing or non-positive scale gives nullopt; outer (200, 100) at scale 2 gives (100, 50).
    if (!outer || !scale || *scale <= 0) return std::nullopt;
    return std::pair<double, double>{outer->x / *scale, outer->y / *scale};
}

void set_position_save_delay(std::chrono::milliseconds delay) { save_delay_ms = delay.count(); }

}  // namespace velmaris::dictation::overlay

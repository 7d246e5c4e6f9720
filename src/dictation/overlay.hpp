// The two dictation windows above every application: the 48 × 48 widget
// (`dictation-widget`) while dictation is enabled, and the 500 × 88 pill
// (`dictation-pill`) in its place while a session runs. Both are hidden when
// made, transparent, undecorated, kept above, off the taskbar and never take
// the keyboard focus.
//
// The public operations hand their work to the main thread and return at once.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "framework/app.hpp"
#include "records/command_args.hpp"

namespace velmaris::dictation::overlay {

inline constexpr const char* kPillLabel = "dictation-pill";
inline constexpr const char* kWidgetLabel = "dictation-widget";
inline constexpr double kPillWidth = 500, kPillHeight = 88, kWidgetSize = 48;

void ensure_windows(framework::App& app);
void show_widget(framework::App& app);
void show_pill(framework::App& app, std::optional<records::WidgetPosition> position);
void hide_pill(framework::App& app, bool show_widget);
void hide_all(framework::App& app);
void move_widget(framework::App& app, double x, double y);

// The widget's top-left corner in logical coordinates, when it can be read.
std::optional<std::pair<double, double>> widget_position(framework::App& app);

// Pure placement rules, on a list of monitors.
std::pair<double, double> clamp_to_monitor(const std::vector<framework::Monitor>& monitors, double x, double y,
                                           double width, double height);
// Centred at the bottom of the primary monitor, 60 above its lower edge; (100, 100) without one.
std::pair<double, double> initial_position(const std::vector<framework::Monitor>& monitors, double width,
                                           double height);
// The pill centred on the widget at `anchor`, lower edges level, clamped.
std::pair<double, double> pill_position(const std::vector<framework::Monitor>& monitors,
                                        std::pair<double, double> anchor);

// Where a drag's position is stored: 400 ms after the last move (tests shorten it).
void set_position_save_delay(std::chrono::milliseconds delay);

}  // namespace velmaris::dictation::overlay

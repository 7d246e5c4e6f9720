// The four stored dictation preferences: the settings, the widget's position
// and the two flags. Readers never fail: a missing row, a database error or
// a text that does not read as the record gives the default, silently.
#pragma once

#include <optional>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "database/sql/pool.hpp"
#include "records/command_args.hpp"

namespace velmaris::dictation::prefs {

inline constexpr std::string_view kEnabledKey = "dictation_enabled";
inline constexpr std::string_view kSettingsKey = "dictation_settings";
inline constexpr std::string_view kWidgetPositionKey = "dictation_widget_position";
inline constexpr std::string_view kOnboardingKey = "dictation_onboarding_completed";

using records::ActivationMode;
using records::DictationSettings;
using records::WidgetPosition;

bool is_enabled(const database::sql::Pool& pool);
// Error: "Failed to persist dictation_enabled: …".
core::Status set_enabled(const database::sql::Pool& pool, bool enabled);
bool is_onboarding_completed(const database::sql::Pool& pool);
// Error: "Failed to persist dictation_onboarding_completed: …".
core::Status set_onboarding_completed(const database::sql::Pool& pool, bool completed);

DictationSettings load_settings(const database::sql::Pool& pool);
// Error: "Database error setting dictation_settings: …".
core::Status save_settings(const database::sql::Pool& pool, const DictationSettings& settings);
std::optional<WidgetPosition> load_widget_position(const database::sql::Pool& pool);
// Stored as given, not clamped.
core::Status save_widget_position(const database::sql::Pool& pool, const WidgetPosition& position);

// The settings with a mode in its tagged form ({"push_to_talk": null}) written
// as the plain name; none when there is no such mode to rewrite.
std::optional<core::Json> with_plain_mode(const core::Json& settings);
// Reads settings text; a tagged mode reads like its plain name.
core::Result<DictationSettings> read_settings_text(std::string_view text);

// "Toggle" / "PushToTalk", as log lines show a mode.
std::string_view mode_name(ActivationMode mode);

}  // namespace velmaris::dictation::prefs

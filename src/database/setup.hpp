// The database set-up at start: decides a first launch, opens (or creates)
// the database, repairs missing columns, seeds the built-in templates, marks
// meetings left behind by a crash, and places AppState in managed state. On a
// first launch it also writes the default model settings and, half a second
// later, tells the page with `first-launch-detected`.
//
// It blocks (file steps, migrations): the setup hook runs it through the
// runtime and waits for it. Log target app_lib::database::setup.
#pragma once

#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "database/manager.hpp"
#include "database/repositories/template_seeding.hpp"
#include "framework/app.hpp"

namespace velmaris::database::setup {

core::Status initialize_database(framework::App& app);

// The seeding entry of one built-in document, or nothing (logged) when the
// text does not read as one template.
std::optional<repositories::BuiltinTemplateEntry> parse_builtin_template(std::string_view id, std::string_view json);

// The six built-in templates into `templates`; answers inserted + updated.
std::size_t seed_builtin_templates(const DatabaseManager& manager);

// The first-launch defaults of both settings rows, written only where no row
// exists yet, so a database taken over from an older installation keeps its
// provider, model and endpoint. Logs each outcome under `log_target`.
void write_first_launch_defaults(const sql::Pool& pool, std::string_view log_target);

// Sends `first-launch-detected` (payload null) 500 ms from now, on the runtime.
void emit_first_launch_detected(framework::App& app);

}  // namespace velmaris::database::setup

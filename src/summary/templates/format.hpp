// Checking, reading and writing meeting templates (the record is declared
// in template.hpp). Every function is pure apart from the random section
// ids drawn for sections read without one.
#pragma once

#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "summary/templates/template.hpp"

namespace velmaris::templates {

// The five section formats a template may ask for.
bool is_known_format(std::string_view format);

// The first rule the template breaks, as the page shows it; ok otherwise.
// Empty means zero characters: a name of one blank passes.
core::Status validate(const Template& tmpl);

// Reads the JSON text (errors carry " at line L column C") without checking it.
core::Result<Template> deserialize_text(std::string_view json_text);
// Reads an already parsed value, such as a command argument (no positions).
core::Result<Template> deserialize_value(const core::Json& value);

// Compact JSON: name, description, sections; absent item patterns left out.
std::string serialize(const Template& tmpl);

// Reads and checks: "Failed to parse template JSON: …" for a text that does
// not read, else the check's own text.
core::Result<Template> validate_template(std::string_view json_text);

}  // namespace velmaris::templates

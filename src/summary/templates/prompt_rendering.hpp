// A template turned into prompt text for the summary writer: the Markdown
// skeleton the model fills and the block of section instructions. Built-in
// templates get bold section titles and no heading rule; user templates get
// level-two headings with a format hint and the rule against changing them.
// Pure apart from reading the prompt catalogue.
#pragma once

#include <string>

#include "summary/templates/template.hpp"

namespace velmaris::templates {

std::string markdown_skeleton(const Template& tmpl, bool builtin);
std::string section_instructions(const Template& tmpl, bool builtin);

}  // namespace velmaris::templates

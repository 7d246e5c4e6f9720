// The six built-in templates carried inside the program, byte for byte, in
// their fixed order. The database seeding and the template loader both read
// them from here.
#pragma once

#include <array>
#include <string_view>

namespace velmaris::templates {

struct BuiltinTemplate {
    std::string_view id;
    std::string_view json;  // the document exactly as shipped
};

// daily_standup, standard_meeting, project_sync, retrospective,
// sales_marketing_client_call, psychatric_session (spelt so on purpose).
const std::array<BuiltinTemplate, 6>& builtin_templates();

}  // namespace velmaris::templates

// A meeting template: its name, description and sections, as stored in the
// JSON documents of built-in, shipped and custom templates.
#pragma once

#include <string>
#include <vector>

#include "core/record.hpp"
#include "records/command_args.hpp"

namespace velmaris::templates {

struct Template {
    std::string name;
    std::string description;
    std::vector<records::TemplateSection> sections;
};

}  // namespace velmaris::templates

VEL_DESCRIBE_RECORD(velmaris::templates::Template, "Template", velmaris::core::record::required("name", &S::name),
                    velmaris::core::record::required("description", &S::description),
                    velmaris::core::record::required("sections", &S::sections));

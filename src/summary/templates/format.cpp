/*
 * Checks a template's fields in a fixed order and reports the first broken rule. Also converts
 * templates to and from JSON through the record helpers; validate_template joins reading and
 * checking.
 */
#include "summary/templates/format.hpp"

#include <array>

#include <fmt/format.h>

namespace velmaris::templates {

bool is_known_format(std::string_view format) {
    // Matching is exact and case-sensitive, so "Table" is rejected.
    static constexpr std::array<std::string_view, 5> formats = {"auto", "prose", "table", "list", "string"};
    for (auto known : formats)
        if (format == known) return true;
    return false;
}

core::Status validate(const Template& tmpl) {
    // The name is checked before the description and sections, so a template breaking several
    // rules reports only the empty name.
    if (tmpl.name.empty()) return core::fail("Template name cannot be empty", core::ErrorKind::InvalidInput);
    if (tmpl.description.empty())
        return core::fail("Template description cannot be empty", core::ErrorKind::InvalidInput);
    if (tmpl.sections.empty())
        return core::fail("Template must have at least one section", core::ErrorKind::InvalidInput);
    // Sections are numbered from zero in the message, so an empty title in the first section reads
    // "Section 0 has empty title". Later sections are not checked once one fails.
    for (std::size_t i = 0; i < tmpl.sections.size(); ++i) {
        const auto& section = tmpl.sections[i];
        if (section.title.empty())
            return core::fail(fmt::format("Section {} has empty title", i), core::ErrorKind::InvalidInput);
        if (section.instruction.empty())
            return core::fail(fmt::format("Section '{}' has empty instruction", section.title),
                              core::ErrorKind::InvalidInput);
        if (!is_known_format(section.format))
            return core::fail(fmt::format("Section '{}' has invalid format '{}'. Must be 'auto', 'prose', 'table', "
                                          "'list', or 'string'",
                                          section.title, section.format),
                              core::ErrorKind::InvalidInput);
    }
    return core::ok();
}

core::Result<Template> deserialize_text(std::string_view json_text) {
    return core::record::from_text<Template>(json_text);
}

core::Result<Template> deserialize_value(const core::Json& value) { return core::record::from_json<Template>(value); }

std::string serialize(const Template& tmpl) { return core::record::to_text(tmpl); }

core::Result<Template> validate_template(std::string_view json_text) {
    auto tmpl = deserialize_text(json_text);
    // Only read errors get the prefix; a check failure keeps validate's own text, such as
    // "Template name cannot be empty".
    if (!tmpl) return core::fail(tmpl.error().prefixed("Failed to parse template JSON: "));
    if (auto checked = validate(*tmpl); !checked) return core::fail(checked.error());
    return std::move(*tmpl);
}

}  // namespace velmaris::templates

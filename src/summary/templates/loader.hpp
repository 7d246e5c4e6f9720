// Finds meeting templates by id among three sources, in this order of
// precedence: JSON files in the user's custom folder (<roaming>/templates,
// the roaming folder being $XDG_DATA_HOME/Velmaris), JSON files in the
// shipped resource folder, and the six built-in documents. Every template
// returned has been read and checked. Reads only; no cache, so each call
// sees the folders as they are. Log target:
// app_lib::summary::templates::loader.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "core/result.hpp"
#include "summary/templates/template.hpp"

namespace velmaris::templates {

struct TemplateInfo {
    std::string id;
    std::string name;
    std::string description;
    friend bool operator==(const TemplateInfo&, const TemplateInfo&) = default;
};

// The shipped templates folder; unset until start-up names it.
void set_resource_templates_dir(const std::filesystem::path& dir);
std::optional<std::filesystem::path> resource_templates_dir();

// `roaming` is the roaming application folder; when it is unknown the
// custom source is skipped. An id holding '/', '\\' or ':' is never looked
// up in a folder. A file that exists but does not read or validate ends
// the lookup with its error (no fall-back to later sources).
core::Result<Template> get_template(const core::Result<std::filesystem::path>& roaming, std::string_view id);

// Built-in ids, then those of "*.json" files (every trailing ".json"
// removed), without duplicates, sorted by bytes. Never fails.
std::vector<std::string> list_template_ids(const core::Result<std::filesystem::path>& roaming);

// The ids that load, in id order, with their names; failures are logged
// and left out.
std::vector<TemplateInfo> list_templates(const core::Result<std::filesystem::path>& roaming);

}  // namespace velmaris::templates

VEL_DESCRIBE_RECORD(velmaris::templates::TemplateInfo, "TemplateInfo",
                    velmaris::core::record::required("id", &S::id),
                    velmaris::core::record::required("name", &S::name),
                    velmaris::core::record::required("description", &S::description));

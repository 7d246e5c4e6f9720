// plugin:path|resolve_directory — the application's folders by name.
#include <fmt/format.h>

#include "framework/app.hpp"
#include "framework/plugins/services.hpp"

namespace velmaris::framework::plugins {
namespace {

using Getter = core::Result<std::filesystem::path> (core::Paths::*)() const;

// Maps each name the page may pass to a Paths member function. The table's order is also the order
// of the names in the error text.
constexpr std::pair<std::string_view, Getter> kDirectories[] = {
    {"AppData", &core::Paths::app_data_dir},  {"AppLog", &core::Paths::app_log_dir},
    {"Resource", &core::Paths::resource_dir}, {"Home", &core::Paths::home_dir},
    {"Desktop", &core::Paths::desktop_dir},   {"Download", &core::Paths::download_dir},
    {"Document", &core::Paths::document_dir}, {"Picture", &core::Paths::picture_dir},
    {"Audio", &core::Paths::music_dir},       {"Temp", &core::Paths::temp_dir},
};

std::string directory_names() {
    std::string names;
    // Builds a comma-separated list of backtick-quoted names. For example, the first two entries
    // give "`AppData`, `AppLog`".
    for (const auto& [name, getter] : kDirectories) names += fmt::format("{}`{}`", names.empty() ? "" : ", ", name);
    return names;
}

}  // namespace

void add_path_operations(Router& router, const Services&) {
    router.add("path", "resolve_directory",
               Operation{{"core:path:default"}, false, [](Invocation& in) -> core::Result<core::Json> {
                             const auto directory = VEL_TRY(in.arg<std::string>("directory"));
                             // Matching is exact and case-sensitive. A getter's own failure is
                             // passed on through VEL_TRY rather than becoming the unknown-name
                             // error.
                             for (const auto& [name, getter] : kDirectories)
                                 if (name == directory)
                                     return core::Json(VEL_TRY((in.app().paths().*getter)()).string());
                             return core::fail(
                                 fmt::format("invalid args `directory` for command `{}`: unknown variant `{}`, "
                                             "expected one of {}",
                                             in.command(), directory, directory_names()),
                                 core::ErrorKind::InvalidInput);
                         }});
}

}  // namespace velmaris::framework::plugins

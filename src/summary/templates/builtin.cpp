#include "summary/templates/builtin.hpp"

#include <string>

#include "core/embedded_file.hpp"

namespace velmaris::templates {

// Generated from resources/builtin_templates/ (cmake/resources.cmake), sorted by file name.
extern const std::array<core::EmbeddedFile, 6> kEmbeddedBuiltinTemplates;

namespace {

std::string_view embedded(std::string_view id) {
    const std::string name = std::string(id) + ".json";
    for (const auto& file : kEmbeddedBuiltinTemplates)
        if (file.name == name) return file.bytes;
    // The build embeds every file of the list; were one missing, its empty
    // text would fail to read and be reported like a broken document.
    return {};
}

}  // namespace

const std::array<BuiltinTemplate, 6>& builtin_templates() {
    static const std::array<BuiltinTemplate, 6> list = [] {
        std::array<BuiltinTemplate, 6> out{};
        constexpr std::array<std::string_view, 6> order = {"daily_standup", "standard_meeting",
                                                           "project_sync",  "retrospective",
                                                           "sales_marketing_client_call", "psychatric_session"};
        for (std::size_t i = 0; i < order.size(); ++i) out[i] = {order[i], embedded(order[i])};
        return out;
    }();
    return list;
}

}  // namespace velmaris::templates

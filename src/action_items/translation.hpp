// The narrow translation interface the action-item jobs use: one text, or
// the strings of a JSON value at given paths ("[].text", "doNow[].summary",
// "clusters[].items[].summary"). The translation layer installs itself at
// start-up; with nothing installed the jobs keep the model's texts.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "action_items/model.hpp"
#include "core/json.hpp"
#include "core/result.hpp"

namespace velmaris::action_items {

class Translator {
public:
    virtual ~Translator() = default;
    virtual core::Result<std::string> translate_text(std::string_view text, std::string_view target,
                                                     const ModelConfig& config) = 0;
    virtual core::Result<core::Json> translate_json_paths(core::Json value, const std::vector<std::string>& paths,
                                                          std::string_view target, const ModelConfig& config) = 0;
};

std::shared_ptr<Translator> current_translator();
void install_translator(std::shared_ptr<Translator> translator);

// Both codes share their first two letters, ASCII case-insensitively.
bool same_base_language(std::string_view a, std::string_view b);

}  // namespace velmaris::action_items

// The prompt keys and their built-in English texts (CR LF line breaks), the
// only place where built-in prompt texts exist.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmaris::prompts {

// In table order; the value is the index of the key's built-in text.
enum class PromptKey {
    ChunkSystem,
    ChunkUserTemplate,
    CombineSystem,
    CombineUserTemplate,
    FinalSystemTemplate,
    FormatAuto,
    FormatProse,
    FormatList,
    FormatTable,
    FormatString,
    RagSystem,
    ActionItemsSystem,
    ActionItemsScanSystem,
    BriefingGamePlanSystem,
    BriefingThemesSystem,
    BriefingLegacySystem,
    AskVelmNotesRewrite,
    AskVelmNotesEdit,
    AskVelmTaskCompletion,
    TranslateMarkdown,
    TranslateChat,
};

inline constexpr std::size_t kPromptKeyCount = 21;

// "chunk_system", "chunk_user_template", …: the names the cache record uses.
std::string_view key_name(PromptKey key);
const std::string& builtin_text(PromptKey key);

}  // namespace velmaris::prompts

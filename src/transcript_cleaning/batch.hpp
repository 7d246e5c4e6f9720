// One cleaning batch: a few consecutive segments corrected by one call of
// the on-device engine, the reply read and guarded. Never fails: a skipped
// language, a failed call or a refused correction all mean fewer entries, and
// a segment without an entry keeps its raw text. Blocks on the model call.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "records/command_args.hpp"
#include "records/command_results.hpp"

namespace velmaris::transcript_cleaning {

struct BatchInput {
    std::vector<records::BatchSegment> segments;
    std::string model_name;
    std::optional<std::string> system_prompt;  // replaces the built-in prompt
    std::optional<std::string> prior_context;
    std::vector<std::string> dictionary;
    std::optional<std::string> language;
};

std::vector<records::CleanedSegment> clean_batch(const BatchInput& input);

// The engine call a batch makes (model, system prompt, user message). The
// default is the on-device engine through the model client; tests put a
// scripted engine here. An empty function restores the default.
using CleaningEngine =
    std::function<core::Result<std::string>(std::string_view model, std::string_view system, std::string_view user)>;
void set_cleaning_engine(CleaningEngine engine);

// The user message: dictionary, prior context, then "[index] text" lines.
std::string build_context_prompt(const std::vector<std::pair<std::uint64_t, std::string>>& segments,
                                 const std::vector<std::string>& dictionary,
                                 const std::optional<std::string>& prior_context);

// The built-in system prompt for a transcript language ("en", "ja", else generic).
const std::string& builtin_system_prompt(const std::optional<std::string>& language);

}  // namespace velmaris::transcript_cleaning

/*
 * Stub bodies for the engine interface: generation and start both return a failed result carrying
 * the kEngineUnavailable text, whatever arguments they get.
 */
#include "llm/llm.hpp"

namespace velmaris::llm {

core::Result<std::string> engine_generate(std::string_view, std::string_view, std::optional<double>, std::uint32_t,
                                          std::string_view) {
    return core::fail(std::string(kEngineUnavailable));
}

core::Status engine_start(const std::string&) { return core::fail(std::string(kEngineUnavailable)); }

}  // namespace velmaris::llm

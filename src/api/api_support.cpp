/*
 * Implements the shared command helpers: the pool taken from the managed AppState, the log's token
 * flag, and log-safe forms of optional texts and addresses. Code-point counting and cutting both
 * step through UTF-8 with core::unicode::next_code_point.
 */
#include "api/api_support.hpp"

#include "core/unicode.hpp"
#include "state.hpp"

namespace velmaris::api {

core::Result<database::sql::Pool> state_pool(framework::Invocation& inv) {
    auto state = VEL_TRY(inv.managed<shell::AppState>("state"));
    return state->db_manager.pool();
}

core::Result<std::string_view> token_flag(framework::Invocation& inv) {
    const auto token = VEL_TRY(inv.optional_arg<std::string>("authToken"));
    return std::string_view(token ? "true" : "false");
}

std::string optional_for_log(const std::optional<std::string>& value) {
    return value ? fmt::format("Some({})", core::debug_quoted(*value)) : std::string("None");
}

std::string url_for_log(std::string_view url) {
    std::string shown(url);
    const auto authority = shown.find("://");
    const auto start = authority == std::string::npos ? 0 : authority + 3;
    const auto end = shown.find_first_of("/?#", start);
    const auto at = shown.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) shown.replace(start, at - start, "***");
    if (const auto query = shown.find('?'); query != std::string::npos) shown.replace(query + 1, std::string::npos, "***");
    return shown;
}

std::size_t character_count(std::string_view text) {
    std::size_t count = 0;
    // Each step consumes at least one byte, so the loop ends at the text's end.
    for (std::size_t offset = 0; offset < text.size(); ++count) core::unicode::next_code_point(text, offset);
    return count;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t offset = 0;
    for (std::size_t taken = 0; taken < count && offset < text.size(); ++taken)
        core::unicode::next_code_point(text, offset);
    // Stops early when the text runs out, so a count beyond its length returns the whole text.
    return text.substr(0, offset);
}

}  // namespace velmaris::api

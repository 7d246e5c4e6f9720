/*
 * Turns a page's JSON report into one bounded log line and writes it under the web layer's log
 * target. read_page_problem needs an object with string fields level, kind and text, and accepts
 * only the levels "warn" and "error". It then formats the line, flattens it with one_line, passes
 * it through core::without_url_secrets and caps its length. log_page_problem emits whatever
 * read_page_problem returns and drops everything else without a trace.
 */
#include "framework/page_problems.hpp"

#include <fmt/format.h>

#include "core/json_reader.hpp"
#include "core/redaction.hpp"

namespace velmaris::framework {
namespace {

// Line ends (a stack trace has many) become " | ", other control characters
// a blank, so each report stays one line of the log.
std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    // Runs of line ends collapse into one separator, and line ends before any text or at the very
    // end add nothing. For example, "a\r\n\nb" becomes "a | b".
    bool line_end = false;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            line_end = true;
            continue;
        }
        if (line_end && !line.empty()) line += " | ";
        line_end = false;
        // Other control bytes and DEL become a blank. Bytes of 0x80 and above pass through, so
        // multibyte UTF-8 stays intact.
        line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
    return line;
}

// Cut at a character boundary, marked with "…".
std::string capped(std::string text) {
    if (text.size() <= kPageProblemMaxBytes) return text;
    std::size_t end = kPageProblemMaxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text + "…";
}

}  // namespace

std::optional<PageProblem> read_page_problem(std::string_view window_label, std::string_view message_json) {
    auto message = core::parse_json(message_json);
    if (!message || !message->is_object()) return std::nullopt;
    const auto string_of = [&](const char* key) -> std::optional<std::string> {
        const auto found = message->find(key);
        if (found == message->end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    const auto level = string_of("level");
    const auto kind = string_of("kind");
    const auto text = string_of("text");
    if (!level || !kind || !text) return std::nullopt;
    PageProblem problem;
    if (*level == "warn")
        problem.level = core::log::Level::Warn;
    else if (*level == "error")
        problem.level = core::log::Level::Error;
    else
        return std::nullopt;
    // Capping comes last, so the limit applies to the text after flattening and after the
    // URL-secret pass.
    problem.line =
        capped(core::without_url_secrets(one_line(fmt::format("window {}: {}: {}", window_label, *kind, *text))));
    return problem;
}

void log_page_problem(std::string_view window_label, std::string_view message_json) {
    if (auto problem = read_page_problem(window_label, message_json))
        core::log::emit(problem->level, kPageLogTarget, "{}", problem->line);
}

}  // namespace velmaris::framework

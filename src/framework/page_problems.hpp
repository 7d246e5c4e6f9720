// What a page reports about its own failures (console warnings and errors,
// uncaught errors, unhandled rejections, failed loads, blocked content), as
// one line each in the program's log, so a user's report shows what went
// wrong in the page. Backend-neutral: the window backend hands over the
// page's message as JSON text {"level": "warn"|"error", "kind": …, "text": …}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/log.hpp"

namespace velmaris::framework {

// The log target of the web layer.
inline constexpr std::string_view kPageLogTarget = "app_lib::gtk::web";
// Longer texts are cut (a page can log whole documents).
inline constexpr std::size_t kPageProblemMaxBytes = 2000;

struct PageProblem {
    core::log::Level level = core::log::Level::Error;
    std::string line;  // "window main: uncaught error: TypeError: … (…/index.js:3:7)"
};

// Nothing when the message is not one of the page's reports.
std::optional<PageProblem> read_page_problem(std::string_view window_label, std::string_view message_json);
// Writes the problem's line; other messages are dropped.
void log_page_problem(std::string_view window_label, std::string_view message_json);

}  // namespace velmaris::framework

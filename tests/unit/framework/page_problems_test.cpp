// The page's problem reports as log lines: level, one line, links without
// their query or fragment, long texts cut.
#include <gtest/gtest.h>

#include "core/redaction.hpp"
#include "framework/page_problems.hpp"

namespace velmaris::framework {
namespace {

using core::log::Level;

// read_page_problem turns one JSON message into a level and the line "window <name>: <kind>:
// <text>". An inner "\n" becomes " | ", and a trailing "\r\n" is dropped. A tab and the bell each
// become a space. A link's query and fragment are removed. Only warn and error produce a report.
TEST(PageProblems, ReportsBecomeOneSafeLine) {
    struct Case {
        const char* message;
        std::optional<Level> level;
        std::string line;
    };
    const Case cases[] = {
        {R"({"level":"warn","kind":"console","text":"careful: {\"step\":2}"})", Level::Warn,
         R"(window main: console: careful: {"step":2})"},
        {R"({"level":"error","kind":"uncaught error","text":"TypeError: x\n  at f (velmaris-app://localhost/a.js:1:2)\r\n"})",
         Level::Error, "window main: uncaught error: TypeError: x |   at f (velmaris-app://localhost/a.js:1:2)"},
        {R"({"level":"error","kind":"console","text":"tab\there, bell\u0007"})", Level::Error,
         "window main: console: tab here, bell "},
        {R"({"level":"error","kind":"console","text":"failed https://auth.example.invalid/cb?code=secret#state=s2 now"})",
         Level::Error, "window main: console: failed https://auth.example.invalid/cb now"},
        // Not a report: other levels, missing or mistyped members, not JSON.
        {R"({"level":"info","kind":"console","text":"x"})", std::nullopt, ""},
        {R"({"level":"error","kind":"console"})", std::nullopt, ""},
        {R"({"level":"error","kind":"console","text":5})", std::nullopt, ""},
        {R"(["error"])", std::nullopt, ""},
        {"not json", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto problem = read_page_problem("main", c.message);
        // This is asserted first, so a mismatch stops before *c.level is dereferenced on an empty
        // optional.
        ASSERT_EQ(problem.has_value(), c.level.has_value()) << c.message;
        if (!problem) continue;
        EXPECT_EQ(problem->level, *c.level) << c.message;
        EXPECT_EQ(problem->line, c.line) << c.message;
    }
}

TEST(PageProblems, LongTextsAreCutAtACharacterBoundary) {
    // After "window main: console: " (22 bytes) the limit falls inside a two-byte letter.
    std::string text(kPageProblemMaxBytes - 23, 'a');
    for (int i = 0; i < 100; ++i) text += "é";
    const auto problem = read_page_problem("main", R"({"level":"error","kind":"console","text":")" + text + "\"}");
    ASSERT_TRUE(problem);
    // The 22-byte prefix plus max-23 letters makes max-1 bytes, so the first two-byte "é" would
    // end one byte past the limit. None of its bytes are kept, and the line ends with the a's and
    // "…".
    EXPECT_EQ(problem->line, "window main: console: " + std::string(kPageProblemMaxBytes - 23, 'a') + "…");
}

// Links lose only their query and fragment; scheme, host, port and path stay. Punctuation right
// after a link, such as ".", ")" or a quote, stays in the text. Text with "?" or "#" but no scheme
// is left as is, and a ":12:5" position suffix survives.
TEST(Redaction, LinksLoseQueryAndFragmentOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"see https://a.invalid/x?token=1 and velmaris://auth#t=2.", "see https://a.invalid/x and velmaris://auth"},
        {"(wss://h.invalid:8000/s?key=k) \"http://b/?q\"", "(wss://h.invalid:8000/s) \"http://b/\""},
        {"velmaris-app://localhost/assets/index.js:12:5", "velmaris-app://localhost/assets/index.js:12:5"},
        {"plain text? yes # no link", "plain text? yes # no link"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(core::without_url_secrets(text), expected) << text;
}

}  // namespace
}  // namespace velmaris::framework

// Language detection (real CLD2 on a sentence table, a scripted detector for
// the confidence bar), the names table and the structural check.
#include "translation/language.hpp"

#include <gtest/gtest.h>

namespace velmaris::translation {
namespace {

// The default detector must return one of the ten supported codes: both Chinese scripts give "zh",
// while Ukrainian, Hindi, empty and symbol-only text give no code.
TEST(DetectLanguage, NamesTheTenLanguagesOfFixtureSentences) {
    const struct {
        const char* text;
        std::optional<std::string> code;
    } cases[] = {
        {"The quarterly budget review is scheduled for next Tuesday, and everyone should bring their numbers.", "en"},
        {"La reunión de mañana empieza a las diez y hablaremos del presupuesto del próximo trimestre.", "es"},
        {"La réunion de demain commence à dix heures et nous parlerons du budget du prochain trimestre.", "fr"},
        {"Die Besprechung morgen beginnt um zehn Uhr, und wir sprechen über das Budget des nächsten Quartals.", "de"},
        {"A reunião de amanhã começa às dez horas e vamos falar sobre o orçamento do próximo trimestre.", "pt"},
        {"La riunione di domani inizia alle dieci e parleremo del bilancio del prossimo trimestre.", "it"},
        {"Завтрашняя встреча начинается в десять часов, и мы обсудим бюджет следующего квартала.", "ru"},
        {"明天的会议十点开始，我们将讨论下一季度的预算和项目进度。", "zh"},
        {"明天的會議十點開始，我們將討論下一季度的預算和項目進度。", "zh"},
        {"明日の会議は十時に始まり、次の四半期の予算について話し合います。", "ja"},
        {"내일 회의는 열 시에 시작하며 다음 분기 예산에 대해 논의할 예정입니다.", "ko"},
        {"Завтрашня зустріч починається о десятій годині, і ми обговоримо бюджет наступного кварталу.", std::nullopt},
        {"कल की बैठक दस बजे शुरू होगी और हम अगली तिमाही के बजट पर चर्चा करेंगे।", std::nullopt},
        {"", std::nullopt},
        {"12345 !!! ???", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_language(c.text), c.code) << c.text;
}

// Ignores the text and returns a fixed answer, so the confidence bar and the code mapping are
// tested apart from real detection.
class ScriptedDetector final : public LanguageDetector {
public:
    explicit ScriptedDetector(std::optional<Detection> answer) : answer_(std::move(answer)) {}
    std::optional<Detection> detect(std::string_view) const override { return answer_; }

private:
    std::optional<Detection> answer_;
};

// The bar is inclusive at 0.5, and "zh-Hant" is reduced to "zh". A code outside the ten is refused
// even at 0.99.
TEST(DetectLanguage, AcceptsConfidenceFromOneHalfAndOnlyTheTenLanguages) {
    const struct {
        std::optional<Detection> reported;
        std::optional<std::string> code;
    } cases[] = {
        {Detection{"de", 0.49}, std::nullopt},
        {Detection{"de", 0.5}, "de"},
        {Detection{"zh-Hant", 0.9}, "zh"},
        {Detection{"uk", 0.99}, std::nullopt},
        {Detection{"hi", 0.99}, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        set_language_detector(std::make_shared<ScriptedDetector>(c.reported));
        EXPECT_EQ(detect_language("any text"), c.code) << (c.reported ? c.reported->code : "none");
    }
    // Removes the scripted detector, so its fixed answer does not stay installed for tests that
    // run later.
    set_language_detector(nullptr);
}

// Lookup is exact: other casings, region tags and a lone letter get no name, while the two Chinese
// script tags have names of their own.
TEST(LanguageName, MatchesCodesExactly) {
    EXPECT_EQ(language_name("zh"), "Chinese");
    EXPECT_EQ(language_name("zh-Hans"), "Simplified Chinese");
    EXPECT_EQ(language_name("zh-Hant"), "Traditional Chinese");
    EXPECT_EQ(language_name("ko"), "Korean");
    for (const char* code : {"ZH", "zh-hans", "zh-CN", "EN", "en-US", "", "e"}) {
        EXPECT_EQ(language_name(code), std::nullopt) << code;
    }
}

// Counts are compared in a fixed order, and the first difference is reported as "kind source ->
// translated". An indented "##" line and CRLF lines still count as headings. A run of four
// backticks counts as one fence and six count as two. A lone "<" is not a tag, and a brace pair
// holding spaces is no placeholder.
TEST(MarkdownStructure, ReportsTheFirstCountThatDiffers) {
    const struct {
        const char* source;
        const char* translated;
        std::optional<std::string> detail;
    } cases[] = {
        {"", "", std::nullopt},
        {"# A\n\n## B\ntext", "# X\n\n  ## Y\nText", std::nullopt},
        {"# A\r\n## B", "# X\r\nno heading", "heading lines 2 -> 1"},
        // An extra "#" line wins over a fence difference.
        {"# A\n```\ncode\n```", "# X\n#tag\n```\ncode", "heading lines 1 -> 2"},
        {"```\ncode\n```", "```\ncode", "code fences 2 -> 1"},
        {"````", "```", std::nullopt},
        {"``````", "```", "code fences 2 -> 1"},
        {"3 < 4 and <3 and <<", "3 < 4", std::nullopt},
        {"<b>bold</b> <br/>", "<b>fett</b> <br/>", std::nullopt},
        {"<b>bold</b>", "bold", "xml tags 2 -> 0"},
        {"You have {count} items", "Sie haben {Anzahl} Elemente", std::nullopt},
        {"You have {count} items", "Sie haben {number of items}", "placeholders 1 -> 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_markdown_structure(c.source, c.translated), c.detail) << c.source << " | " << c.translated;
    }
}

// Only names of ASCII letters, digits and underscores between braces count. Doubled braces count
// once, and an unclosed brace or a stray "}" adds nothing.
TEST(Placeholders, CountOnlyWordCharactersBetweenBraces) {
    const struct {
        const char* text;
        std::size_t count;
    } cases[] = {
        {"{{target_language}}", 1}, {"{a}{b_2}", 2}, {"{}", 0},        {"{a b}", 0},
        {"{a-b}", 0},               {"{ü}", 0},      {"{open", 0},     {"} {x} {", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(count_placeholders(c.text), c.count) << c.text;
}

}  // namespace
}  // namespace velmaris::translation

#include "database/repositories/normalize.hpp"

#include <gtest/gtest.h>

namespace velmaris::database::repositories {
namespace {

struct Case {
    std::string_view input;
    std::string_view expected;
};

TEST(CatalogNormalisation, CatalogText) {
    const Case cases[] = {
        {"Dr. O'Brien-Smith", "dr obrien smith"},
        {"Organic Chemistry I", "organic chemistry i"},
        {"Prof.  ANNE   Müller", "prof anne müller"},
        {"Math/Physics", "math physics"},
        {"  \t ", ""},
        {"!?#", ""},
        {"Straße", "straße"},
        {"ΣΟΦΊΑ", "σοφία"},
        {"東京 大学", "東京 大学"},
        {"Nº 5", "nº 5"},
        {"a\u00a0b", "a b"},  // no-break space is white space
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_catalog_text(c.input), c.expected) << c.input;
}

TEST(CatalogNormalisation, SchoolNames) {
    const Case cases[] = {
        {"The University of Cambridge", "cambridge"},
        {"university of oxford", "oxford"},
        {"The University of Oxford", "oxford"},
        {"Universidad de Buenos Aires", "buenos aires"},
        {"Universidad del Pacífico", "pacífico"},
        {"Université de Montréal", "montréal"},
        {"Universität Wien", "wien"},
        {"Universita degli Studi di Milano", "studi di milano"},
        {"Università di Bologna", "università di bologna"},
        {"College of Charleston", "charleston"},
        {"the the college of x", "x"},
        {"St. John's College", "st johns college"},
        {"University of", "university of"},
        {"the university of", "university of"},
        {"The", "the"},
        {"The X", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_school_name(c.input), c.expected) << c.input;
}

TEST(CatalogNormalisation, CourseCodes) {
    const Case cases[] = {
        {"CHEM 101", "CHEM101"}, {"chem-101", "CHEM101"}, {"Chem.101", "CHEM101"},
        {"straße 1", "STRASSE1"}, {"--", ""},             {"ΦΥΣ 2", "ΦΥΣ2"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_course_code(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace velmaris::database::repositories

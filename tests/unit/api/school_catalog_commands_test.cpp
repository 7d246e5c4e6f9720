// The catalogue commands as the page calls them: create-or-find by the
// normalised keys (full Unicode case mapping, final sigma) and the listings.
#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "unit/api/school_fixture.hpp"

namespace velmaris::api {
namespace {

// Adds a school helper over the dispatcher fixture, so later tests can get a school id in one
// call.
class SchoolCatalogCommandsTest : public testing::SchoolFixture {
protected:
    // Creates or finds a school by name and answers only its id. Anything in extra is spliced into
    // the payload object right after the name, so it must begin with a comma.
    std::string school(const std::string& name, const std::string& extra = "") {
        // The reply's "id" field converts to std::string on return, so a reply without a string id
        // fails the conversion rather than answering an empty id.
        return ok("api_school_create_or_find_school", R"({"payload":{"name":")" + name + "\"" + extra + "}}")["id"];
    }
};

// Schools are matched on their normalised name rather than the text typed, in both the object and
// the array payload forms.
TEST_F(SchoolCatalogCommandsTest, SchoolsMeetThroughTheirKey) {
    const auto oxford = ok("api_school_create_or_find_school", R"({"payload":{"name":"The University of Oxford"}})");
    // The leading "The University of" is dropped from the key, so "The University of Oxford" is
    // keyed as "oxford".
    EXPECT_EQ(oxford["normalized_name"], "oxford");
    EXPECT_EQ(oxford["source"], "user");
    EXPECT_EQ(oxford["verified_at"], nullptr);
    // A fresh row has equal created and updated stamps, which shows nothing touched it after the
    // insert.
    EXPECT_EQ(oxford["created_at"], oxford["updated_at"]);
    // A different spelling with the same key finds the Oxford row instead of adding a second one.
    EXPECT_EQ(school("University of Oxford"), oxford["id"]);
    // Diacritics are kept in the key, so the accented and plain spellings of Bologna make two
    // separate schools.
    EXPECT_EQ(school("Università di Bologna") == school("Universita di Bologna"), false);
    // Array form, six values.
    EXPECT_EQ(ok("api_school_create_or_find_school", R"({"payload":["oxford",null,null,"GB",null,null]})")["id"],
              oxford["id"]);
    // A payload without a name is refused while the arguments are read, and the error text names
    // the missing field.
    EXPECT_NE(error("api_school_create_or_find_school", R"({"payload":{"city":"x"}})").find("missing field `name`"),
              std::string::npos);
    // A limit of 0 answers an empty list rather than meaning "no limit".
    EXPECT_EQ(ok("api_school_list_schools", R"({"limit":0})").size(), 0u);
    // A negative limit does not cut the list. Of the three schools only Oxford's name contains
    // "university of", so exactly one comes back.
    EXPECT_EQ(ok("api_school_list_schools", R"({"query":"university of","limit":-1})").size(), 1u);
    // A query of only spaces acts as no filter and lists all three schools: Oxford and both
    // spellings of Bologna.
    EXPECT_EQ(ok("api_school_list_schools", R"({"query":"   "})").size(), 3u);
}

// Instructor keys lowercase with full Unicode case mapping. A capital sigma at the end of a word
// becomes the final form, and accents on lowercase letters are kept.
TEST_F(SchoolCatalogCommandsTest, InstructorKeysFoldUnicodeCaseWithTheFinalSigma) {
    const auto s = school("Athens Tech");
    const auto first = ok("api_school_create_or_find_instructor",
                          R"({"payload":{"schoolId":")" + s + R"(","name":"ΟΔΥΣΣΕΑΣ Παπαδόπουλος"}})");
    // Inside a word the capital sigmas become σσ, while the word-final Σ becomes ς. The accented ό
    // is left as it is.
    EXPECT_EQ(first["normalized_name"], "οδυσσεας παπαδόπουλος");
    const auto sigma = ok("api_school_create_or_find_instructor",
                          R"({"payload":{"schoolId":")" + s + R"(","name":"ΚΟΣ"}})");
    EXPECT_EQ(sigma["normalized_name"], "κος");  // a word-final capital sigma becomes ς
    // The capture starts only here, so the creation logs from the first two calls are not in it.
    velmaris::testing::LogCapture logs;
    // Leading, trailing and doubled spaces, a trailing period and an accented capital Ό all fold
    // to the first key. The email given here does not change the row that comes back.
    const auto again = ok("api_school_create_or_find_instructor",
                          R"({"payload":{"schoolId":")" + s + R"(","name":"  οδυσσεας   ΠΑΠΑΔΌΠΟΥΛΟΣ. ","email":"o@x"}})");
    EXPECT_EQ(again, first);
    // No "Created instructor" line was logged, which shows the earlier row was found rather than a
    // new one inserted.
    EXPECT_FALSE(logs.contains("Created instructor"));
    // The typographic apostrophe becomes a space in the key, so "O’Neil" is keyed as "o neil".
    EXPECT_EQ(ok("api_school_create_or_find_instructor",
                  R"({"payload":{"schoolId":")" + s + R"(","name":"O’Neil"}})")["normalized_name"],
              "o neil");
    // The query is matched against the folded names. "κος" matches only the instructor added as
    // "ΚΟΣ", so the count is one.
    EXPECT_EQ(ok("api_school_list_instructors", R"({"schoolId":")" + s + R"(","query":"κος"})").size(), 1u);
    // Creating an instructor for a school id that has no row fails on the database's foreign key,
    // not on an earlier check.
    EXPECT_NE(error("api_school_create_or_find_instructor", R"({"payload":{"schoolId":"school-none","name":"X"}})")
                  .find("FOREIGN KEY constraint failed"),
              std::string::npos);
}

// A course is found by its normalised code when a code is given, otherwise by its normalised
// title. A term is found by its label as written.
TEST_F(SchoolCatalogCommandsTest, CoursesByCodeElseTitleAndTermsByLabel) {
    const auto s = school("MIT");
    const auto chem = ok("api_school_create_or_find_course",
                         R"({"payload":{"schoolId":")" + s + R"(","code":"CHEM 101","title":"Organic Chemistry I"}})");
    // "chem-101" finds the "CHEM 101" course because the code key uppercases and drops both the
    // space and the hyphen. The whole record comes back unchanged.
    EXPECT_EQ(ok("api_school_create_or_find_course", R"({"payload":{"schoolId":")" + s + R"(","code":"chem-101"}})"),
              chem);
    // A payload with only a title finds the course through its title key. Case, doubled spaces and
    // the trailing period are folded away.
    EXPECT_EQ(ok("api_school_create_or_find_course",
                 R"({"payload":{"schoolId":")" + s + R"(","title":"organic  chemistry i."}})")["id"],
              chem["id"]);
    // When a code is given it decides the match, so a new code with an existing title makes a
    // second course.
    EXPECT_NE(ok("api_school_create_or_find_course",
                 R"({"payload":{"schoolId":")" + s + R"(","code":"BIO 200","title":"Organic Chemistry I"}})")["id"],
              chem["id"]);
    // The code key uses full uppercase mapping, so ß becomes SS, and the hyphen is removed:
    // "straße-1" becomes "STRASSE1".
    EXPECT_EQ(ok("api_school_create_or_find_course", R"({"payload":{"schoolId":")" + s + R"(","code":"straße-1"}})")
                  ["normalized_code"],
              "STRASSE1");
    // A null code with no title is refused with this exact text.
    EXPECT_EQ(error("api_school_create_or_find_course", R"({"payload":{"schoolId":")" + s + R"(","code":null}})"),
              "encountered unexpected or invalid data: Course requires at least one of code or title");
    // The course query is compared in code-key form. "chem101" matches CHEM101 but not BIO200 or
    // STRASSE1.
    EXPECT_EQ(ok("api_school_list_courses", R"({"schoolId":")" + s + R"(","query":"chem101"})").size(), 1u);

    const auto fall = ok("api_school_create_or_find_term",
                         R"({"payload":{"schoolId":")" + s + R"(","label":"Fall 2025","kind":"semester"}})");
    // The kind is not part of a term's key. The same label with another kind answers the existing
    // term unchanged, still "semester".
    EXPECT_EQ(ok("api_school_create_or_find_term",
                 R"({"payload":{"schoolId":")" + s + R"(","label":"Fall 2025","kind":"other"}})"),
              fall);
    // The label key is case-sensitive, so "fall 2025" makes a new term beside "Fall 2025".
    EXPECT_NE(ok("api_school_create_or_find_term",
                 R"({"payload":{"schoolId":")" + s + R"(","label":"fall 2025","kind":"semester"}})")["id"],
              fall["id"]);
    // A null limit lists every term, here the two made above.
    EXPECT_EQ(ok("api_school_list_terms", R"({"schoolId":")" + s + R"(","limit":null})").size(), 2u);
}

}  // namespace
}  // namespace velmaris::api

// The match keys of the school catalogue, so that two spellings of one name
// meet: full Unicode case mapping and Unicode letter, number and white-space
// classes (ICU, through core/unicode). Pure functions; they never fail.
#pragma once

#include <string>
#include <string_view>

namespace velmaris::database::repositories {

// Instructor names and course titles: trimmed, lower-cased, apostrophes and
// full stops deleted, every other character that is neither alphanumeric
// nor white space turned into a blank, blanks collapsed.
// "Dr. O'Brien-Smith" gives "dr obrien smith".
std::string normalize_catalog_text(std::string_view text);

// School names: normalize_catalog_text without the leading "the ",
// "university of ", "universidad de ", "université ", "college of ", … (removed
// again and again while at least four bytes remain).
// "The University of Cambridge" gives "cambridge".
std::string normalize_school_name(std::string_view text);

// Course codes: only the alphanumeric characters, upper-cased.
// "chem-101" gives "CHEM101".
std::string normalize_course_code(std::string_view text);

}  // namespace velmaris::database::repositories

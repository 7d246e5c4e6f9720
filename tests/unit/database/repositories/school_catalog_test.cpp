#include <gtest/gtest.h>

#include "database/repositories/course.hpp"
#include "database/repositories/instructor.hpp"
#include "database/repositories/school.hpp"
#include "database/repositories/term.hpp"
#include "support/log_capture.hpp"
#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::repositories {
namespace {

using testing::RepositoryTest;
using velmaris::testing::LogCapture;

class SchoolCatalogTest : public RepositoryTest {
protected:
    SchoolRecord school(std::string name, std::optional<std::string> country = std::nullopt) const {
        records::CreateSchoolPayload values;
        values.name = std::move(name);
        values.country = std::move(country);
        auto created = SchoolRepository::create_or_find(pool(), values);
        EXPECT_TRUE(created) << (created ? "" : created.error().text());
        return created.value_or(SchoolRecord{});
    }
    void add_school_row(std::string_view id, std::optional<std::string> merged_into) const {
        run("INSERT INTO schools (id, name, normalized_name, created_at, updated_at, merged_into_id) "
            "VALUES (?, ?, ?, '2026-01-01 00:00:00', '2026-01-01 00:00:00', ?)",
            id, id, id, merged_into);
    }
    template <class Records>
    static std::vector<std::string> names(const Records& records, auto member) {
        std::vector<std::string> out;
        for (const auto& r : records.value()) out.push_back(r.*member);
        return out;
    }
};

TEST_F(SchoolCatalogTest, SchoolsMeetAcrossSpellingsWithinACountry) {
    LogCapture logs;
    const auto first = school("University of Oxford", "GB");
    EXPECT_TRUE(first.id.starts_with("school-"));
    EXPECT_EQ(first.normalized_name, "oxford");
    EXPECT_EQ(first.source, "user");
    EXPECT_EQ(first.merged_into_id, std::nullopt);
    EXPECT_EQ(first.created_at, first.updated_at);
    EXPECT_TRUE(logs.contains("Created school 'University of Oxford' (id=" + first.id + ", source=user, by=None)"));
    EXPECT_EQ(school("THE UNIVERSITY OF OXFORD.", "GB").id, first.id);
    EXPECT_EQ(school("oxford").id, first.id);  // no country: any country matches
    EXPECT_NE(school("Oxford", "US").id, first.id);
    EXPECT_EQ(*SchoolRepository::get_school(pool(), first.id), std::optional<SchoolRecord>(first));

    records::CreateSchoolPayload by_user{"Sorbonne", std::nullopt, std::nullopt, "FR", std::nullopt, "user-7"};
    ASSERT_TRUE(SchoolRepository::create_or_find(pool(), by_user));
    EXPECT_TRUE(logs.contains(R"(, source=user, by=Some("user-7")))"));
}

TEST_F(SchoolCatalogTest, SchoolsWithoutCountryAreFoundForAnyCountry) {
    const auto unknown = school("Open University");
    EXPECT_EQ(school("Open University", "GB").id, unknown.id);
    const auto french = school("Lyon", "FR");
    EXPECT_NE(school("Lyon", "GB").id, french.id);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM schools WHERE normalized_name = 'lyon'"), 2);
}

TEST_F(SchoolCatalogTest, MergeChainsEndAtTheCanonicalRow) {
    add_school_row("c", std::nullopt);
    add_school_row("b", std::string("c"));
    add_school_row("a", std::string("b"));
    add_school_row("dangling", std::string("gone"));
    auto start = [&](std::string_view id) { return **SchoolRepository::get_school(pool(), id); };
    EXPECT_EQ(SchoolRepository::resolve_canonical(pool(), start("a"))->id, "c");
    EXPECT_EQ(SchoolRepository::resolve_canonical(pool(), start("dangling"))->id, "dangling");
    // create_or_find hands out the canonical row.
    EXPECT_EQ(school("a").id, "c");
}

TEST_F(SchoolCatalogTest, MergeWalksStopAtACycleOrTheDepthLimitWithOneWarning) {
    add_school_row("x", std::string("y"));
    add_school_row("y", std::string("x"));
    {
        LogCapture logs(core::log::Level::Warn);
        auto reached = SchoolRepository::resolve_canonical(pool(), **SchoolRepository::get_school(pool(), "x"));
        ASSERT_TRUE(reached);
        EXPECT_EQ(reached->id, "y");
        EXPECT_EQ(logs.messages(), std::vector<std::string>{"resolve_canonical found a merge cycle at school id=y"});
    }
    // A straight chain of 60 links stops after 50 of them.
    for (int i = 0; i <= 60; ++i)
        add_school_row("s" + std::to_string(i),
                       i < 60 ? std::optional<std::string>("s" + std::to_string(i + 1)) : std::nullopt);
    LogCapture logs(core::log::Level::Warn);
    auto reached = SchoolRepository::resolve_canonical(pool(), **SchoolRepository::get_school(pool(), "s0"));
    ASSERT_TRUE(reached);
    EXPECT_EQ(reached->id, "s50");
    EXPECT_EQ(logs.messages(), std::vector<std::string>{"resolve_canonical hit MAX_MERGED_INTO_DEPTH for school id=s50"});
}

TEST_F(SchoolCatalogTest, SchoolListsByNameWithAnOptionalQuery) {
    for (const char* name : {"Yale University", "University of York", "Aalto University", "Imperial College"})
        school(name);
    const auto member = &SchoolRecord::name;
    EXPECT_EQ(names(SchoolRepository::list_schools(pool(), std::nullopt, 2), member),
              (std::vector<std::string>{"Aalto University", "Imperial College"}));
    EXPECT_EQ(names(SchoolRepository::list_schools(pool(), "  ", std::nullopt), member).size(), 4u);
    EXPECT_EQ(names(SchoolRepository::list_schools(pool(), " YORK ", std::nullopt), member),
              (std::vector<std::string>{"University of York"}));
    EXPECT_EQ(names(SchoolRepository::list_schools(pool(), "Y_le", std::nullopt), member),
              (std::vector<std::string>{"Yale University"}));
}

TEST_F(SchoolCatalogTest, TermsMatchTheirExactLabel) {
    const auto s = school("MIT");
    auto fall = TermRepository::create_or_find(pool(), {s.id, "Fall 2025", "semester", "2025-2026", "2025-09-01",
                                                        "2025-12-20"});
    ASSERT_TRUE(fall);
    EXPECT_TRUE(fall->id.starts_with("term-"));
    EXPECT_EQ(fall->updated_at, fall->created_at);
    auto again = TermRepository::create_or_find(pool(), {s.id, "Fall 2025", "quarter", std::nullopt, std::nullopt,
                                                         std::nullopt});
    EXPECT_EQ(again, fall);
    auto lower = TermRepository::create_or_find(pool(), {s.id, "fall 2025", "semester", std::nullopt, std::nullopt,
                                                         std::nullopt});
    ASSERT_TRUE(lower);
    EXPECT_NE(lower->id, fall->id);
    ASSERT_TRUE(TermRepository::create_or_find(pool(), {s.id, "Spring 2026", "semester", std::nullopt,
                                                        "2026-01-10", std::nullopt}));

    const auto member = &TermRecord::label;
    EXPECT_EQ(names(TermRepository::list_terms(pool(), s.id, std::nullopt, std::nullopt), member),
              (std::vector<std::string>{"Spring 2026", "Fall 2025", "fall 2025"}));
    EXPECT_EQ(names(TermRepository::list_terms(pool(), s.id, "FALL", 1), member),
              (std::vector<std::string>{"Fall 2025"}));
    EXPECT_TRUE(TermRepository::list_terms(pool(), "other-school", std::nullopt, std::nullopt)->empty());
}

TEST_F(SchoolCatalogTest, CoursesMatchByCodeKeyElseTitleKey) {
    const auto s = school("MIT");
    const auto other = school("Caltech");
    auto chem = CourseRepository::create_or_find(pool(), {s.id, "CHEM 101", "Organic Chemistry I", "Chemistry"});
    ASSERT_TRUE(chem) << chem.error().text();
    EXPECT_EQ(chem->normalized_code, "CHEM101");
    EXPECT_EQ(chem->normalized_title, "organic chemistry i");
    EXPECT_EQ(CourseRepository::create_or_find(pool(), {s.id, "chem-101", std::nullopt, std::nullopt})->id, chem->id);
    // With a code only the code counts, even when the title matches.
    const auto bio = CourseRepository::create_or_find(pool(), {s.id, "BIO 2", "organic  chemistry I.", std::nullopt});
    ASSERT_TRUE(bio);
    EXPECT_NE(bio->id, chem->id);
    EXPECT_EQ(CourseRepository::create_or_find(pool(), {s.id, std::nullopt, "Organic Chemistry I", std::nullopt})->id,
              chem->id);
    EXPECT_NE(CourseRepository::create_or_find(pool(), {other.id, "CHEM 101", std::nullopt, std::nullopt})->id,
              chem->id);

    auto neither = CourseRepository::create_or_find(pool(), {s.id, std::nullopt, std::nullopt, std::nullopt});
    ASSERT_FALSE(neither);
    EXPECT_EQ(neither.error().text(),
              "encountered unexpected or invalid data: Course requires at least one of code or title");
    EXPECT_EQ(integer("SELECT COUNT(*) FROM courses"), 3);

    auto titled = CourseRepository::create_or_find(pool(), {s.id, std::nullopt, "Algebra", std::nullopt});
    ASSERT_TRUE(titled);
    const auto member = &CourseRecord::id;
    EXPECT_EQ(names(CourseRepository::list_courses(pool(), s.id, std::nullopt, std::nullopt), member),
              (std::vector<std::string>{titled->id, bio->id, chem->id}));
    EXPECT_EQ(names(CourseRepository::list_courses(pool(), s.id, "chem.101", std::nullopt), member),
              (std::vector<std::string>{chem->id}));
    EXPECT_EQ(names(CourseRepository::list_courses(pool(), s.id, "ALGE", std::nullopt), member),
              (std::vector<std::string>{titled->id}));
}

TEST_F(SchoolCatalogTest, InstructorsMatchTheirNameKey) {
    const auto s = school("MIT");
    LogCapture logs;
    auto first = InstructorRepository::create_or_find(pool(), s.id, "Dr. O'Brien-Smith", "obs@mit.edu");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->normalized_name, "dr obrien smith");
    EXPECT_TRUE(logs.contains("Created instructor 'Dr. O'Brien-Smith' (id=" + first->id + ", school=" + s.id + ")"));
    EXPECT_EQ(InstructorRepository::create_or_find(pool(), s.id, "dr obrien smith", std::nullopt), first);
    ASSERT_TRUE(InstructorRepository::create_or_find(pool(), s.id, "Ada Lovelace", std::nullopt));
    const auto member = &InstructorRecord::name;
    EXPECT_EQ(names(InstructorRepository::list_instructors(pool(), s.id, std::nullopt, std::nullopt), member),
              (std::vector<std::string>{"Ada Lovelace", "Dr. O'Brien-Smith"}));
    EXPECT_EQ(names(InstructorRepository::list_instructors(pool(), s.id, "O'Brien", std::nullopt), member),
              (std::vector<std::string>{"Dr. O'Brien-Smith"}));
}

TEST_F(SchoolCatalogTest, RecordsWriteEveryKeyWithZTimes) {
    const auto s = school("MIT", "US");
    const auto json = core::record::to_json(s);
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "normalized_name", "city", "region", "country", "website",
                                              "created_at", "updated_at", "merged_into_id", "source",
                                              "created_by_user_id", "verified_at"}));
    EXPECT_TRUE(json["created_at"].get<std::string>().ends_with("Z"));
    EXPECT_TRUE(json["verified_at"].is_null());
}

}  // namespace
}  // namespace velmaris::database::repositories

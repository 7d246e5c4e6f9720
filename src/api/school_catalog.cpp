/*
 * Registers create-or-find and listing commands for schools, terms, courses and instructors. Each
 * handler reads its arguments, fetches the pool with school_pool and hands the repository result
 * to checked, which logs any failure under this module's target before answering it. The listings
 * share one optional query and limit pair read by listing; terms, courses and instructors are also
 * scoped by a required schoolId, while schools are listed across the whole catalogue.
 */
#include "api/school_catalog.hpp"

#include "api/school_support.hpp"
#include "database/repositories/course.hpp"
#include "database/repositories/instructor.hpp"
#include "database/repositories/school.hpp"
#include "database/repositories/term.hpp"
#include "records/command_args.hpp"

namespace velmaris::api::school_catalog {
namespace {

using namespace database::repositories;
using framework::Invocation;

// Log target used by checked for every failure in this file.
constexpr std::string_view kTarget = "app_lib::api::school_catalog";

template <class T>
core::Result<T> checked(const Invocation& inv, database::sql::Result<T> result) {
    return logged_failure(kTarget, inv, std::move(result));
}

// Filter shared by all four listings; either field may be absent and is then passed to the
// repository as an empty optional.
struct Listing {
    std::optional<std::string> query;
    std::optional<std::int64_t> limit;
};

// A present but mistyped query or limit fails the command before the pool is fetched.
core::Result<Listing> listing(Invocation& inv) {
    Listing out;
    out.query = VEL_TRY(inv.optional_arg<std::string>("query"));
    out.limit = VEL_TRY(inv.optional_arg<std::int64_t>("limit"));
    return out;
}

// Matching an existing school or creating a new one is left entirely to
// SchoolRepository::create_or_find; this handler only forwards the payload.
core::Result<SchoolRecord> create_or_find_school(Invocation& inv) {
    const auto payload = VEL_TRY(inv.arg<records::CreateSchoolPayload>("payload"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, SchoolRepository::create_or_find(pool, payload));
}

core::Result<std::vector<SchoolRecord>> list_schools(Invocation& inv) {
    const auto list = VEL_TRY(listing(inv));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, SchoolRepository::list_schools(pool, list.query, list.limit));
}

core::Result<TermRecord> create_or_find_term(Invocation& inv) {
    const auto payload = VEL_TRY(inv.arg<records::CreateTermPayload>("payload"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, TermRepository::create_or_find(pool, payload));
}

core::Result<std::vector<TermRecord>> list_terms(Invocation& inv) {
    const auto school_id = VEL_TRY(inv.arg<std::string>("schoolId"));
    const auto list = VEL_TRY(listing(inv));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, TermRepository::list_terms(pool, school_id, list.query, list.limit));
}

core::Result<CourseRecord> create_or_find_course(Invocation& inv) {
    const auto payload = VEL_TRY(inv.arg<records::CreateCoursePayload>("payload"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, CourseRepository::create_or_find(pool, payload));
}

core::Result<std::vector<CourseRecord>> list_courses(Invocation& inv) {
    const auto school_id = VEL_TRY(inv.arg<std::string>("schoolId"));
    const auto list = VEL_TRY(listing(inv));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, CourseRepository::list_courses(pool, school_id, list.query, list.limit));
}

// Unlike the other create-or-find commands, the instructor payload is unpacked into school id,
// name and email for the repository.
core::Result<InstructorRecord> create_or_find_instructor(Invocation& inv) {
    const auto payload = VEL_TRY(inv.arg<records::CreateInstructorPayload>("payload"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, InstructorRepository::create_or_find(pool, payload.school_id, payload.name, payload.email));
}

core::Result<std::vector<InstructorRecord>> list_instructors(Invocation& inv) {
    const auto school_id = VEL_TRY(inv.arg<std::string>("schoolId"));
    const auto list = VEL_TRY(listing(inv));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, InstructorRepository::list_instructors(pool, school_id, list.query, list.limit));
}

}  // namespace

// Attaches in order and returns at the first failing attach, leaving the earlier commands
// registered.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_school_create_or_find_school", create_or_find_school));
    VEL_TRY_STATUS(registry.attach("api_school_list_schools", list_schools));
    VEL_TRY_STATUS(registry.attach("api_school_create_or_find_term", create_or_find_term));
    VEL_TRY_STATUS(registry.attach("api_school_list_terms", list_terms));
    VEL_TRY_STATUS(registry.attach("api_school_create_or_find_course", create_or_find_course));
    VEL_TRY_STATUS(registry.attach("api_school_list_courses", list_courses));
    VEL_TRY_STATUS(registry.attach("api_school_create_or_find_instructor", create_or_find_instructor));
    VEL_TRY_STATUS(registry.attach("api_school_list_instructors", list_instructors));
    return core::ok();
}

}  // namespace velmaris::api::school_catalog

#include "unit/database/repositories/repository_fixture.hpp"

namespace velmaris::database::testing {

void RepositoryTest::add_meeting(std::string_view id, std::string_view title, std::optional<std::string> tags) const {
    run("INSERT INTO meetings (id, title, created_at, updated_at, tags) VALUES (?, ?, ?, ?, ?)", id, title,
        "2026-01-05T09:00:00+00:00", "2026-01-05T09:00:00+00:00", tags);
}

}  // namespace velmaris::database::testing

// A migrated database in a fresh temporary folder, removed afterwards: the
// ground every database benchmark stands on.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "database/manager.hpp"

namespace velmaris::bench {

// Owns a uniquely named temporary folder and the database manager opened on two files inside it.
// Copying is deleted so that only one destructor ever removes the folder.
class ScratchDatabase {
public:
    ScratchDatabase() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmaris-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so after it succeeds the pattern holds the path of
        // the folder it created.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        auto manager = database::DatabaseManager::new_with_paths((folder_ / "meeting_minutes.sqlite").string(),
                                                                 (folder_ / "meeting_minutes.db").string());
        if (!manager) throw std::runtime_error(manager.error().text());
        manager_.emplace(std::move(*manager));
    }
    ~ScratchDatabase() {
        // The manager is ended before its database files are deleted with the folder.
        manager_.reset();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(folder_, ignored);
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    // manager_ is engaged after any constructor that returns, so this is valid for the object's
    // lifetime.
    const database::sql::Pool& pool() const { return manager_->pool(); }

private:
    std::filesystem::path folder_;
    // Held in an optional so the destructor can end the manager early.
    std::optional<database::DatabaseManager> manager_;
};

}  // namespace velmaris::bench

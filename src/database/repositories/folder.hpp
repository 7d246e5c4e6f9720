// Library folders (`folders`). A meeting belongs to a folder when the
// folder's tag (a slug of its name, fixed for the folder's life) stands in
// the meeting's `tags` array. Deletion is soft: the row stays with
// `deleted_at` set and its tag moved to "<tag>__del_<ms>", which frees the
// tag for a new folder of the same name.
//
// Stateless; errors are the access layer's, apart from the uniqueness
// failure of create_folder. Log target: app_lib::database::repositories::folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/record.hpp"
#include "database/models.hpp"
#include "database/models_json.hpp"
#include "database/sql/pool.hpp"

namespace velmaris::database::repositories {

struct FolderRecord {
    std::string id;
    std::string name;
    std::string tag;
    std::int32_t position = 0;
    std::optional<std::string> color;
    DateTimeUtc created_at;
    DateTimeUtc updated_at;
    std::optional<std::string> deleted_at;  // the stored text; none while live
    friend bool operator==(const FolderRecord&, const FolderRecord&) = default;
};

struct FolderRepository {
    // A new folder at the end of the list (one past the highest position,
    // deleted folders counted), colour "amber" unless given, id
    // "folder-<uuid>" unless given. A tag or id already taken fails with the
    // invalid-data error "A folder with a similar name already exists".
    static sql::Result<FolderRecord> create_folder(const sql::Pool& pool, std::string_view name,
                                                   const std::optional<std::string>& color,
                                                   const std::optional<std::string>& id);
    // Live folders by position, then name.
    static sql::Result<std::vector<FolderRecord>> list_folders(const sql::Pool& pool);
    // Deleted folders included (the sync listing).
    static sql::Result<std::vector<FolderRecord>> list_all_folders(const sql::Pool& pool);
    // Nothing when no live folder has the id.
    static sql::Result<std::optional<FolderRecord>> get_folder(const sql::Pool& pool, std::string_view id);
    // The tag stays, so the folder keeps its meetings. False for an unknown id.
    static sql::Result<bool> rename_folder(const sql::Pool& pool, std::string_view id, std::string_view name);
    static sql::Result<bool> update_folder_color(const sql::Pool& pool, std::string_view id, std::string_view color);
    // Gives each id its index in the list as position, in one transaction;
    // unknown ids are skipped.
    static sql::Status reorder_folders(const sql::Pool& pool, const std::vector<std::string>& ids);
    // Meetings whose tags hold `tag`.
    static sql::Result<std::int64_t> count_folder_meetings(const sql::Pool& pool, std::string_view tag);
    // The same counts for every tag at once, in one pass over the meetings
    // (a folder list asks this once instead of once per folder). A tag no
    // meeting holds is absent, its count is 0.
    static sql::Result<std::unordered_map<std::string, std::int64_t>> count_meetings_per_tag(const sql::Pool& pool);
    // Takes the tag off every meeting and marks the folder deleted, in one
    // transaction. False when no live folder has the id.
    static sql::Result<bool> soft_delete_folder(const sql::Pool& pool, std::string_view id);
};

}  // namespace velmaris::database::repositories

VEL_DESCRIBE_RECORD(velmaris::database::repositories::FolderRecord, "FolderRecord", required("id", &S::id),
                    required("name", &S::name), required("tag", &S::tag), required("position", &S::position),
                    optional("color", &S::color), required("created_at", &S::created_at),
                    required("updated_at", &S::updated_at), optional("deleted_at", &S::deleted_at));

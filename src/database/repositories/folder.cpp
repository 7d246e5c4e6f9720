/*
 * Keeps the library folders and their link to meetings through tags. create_folder slugs the name
 * into a tag and places the folder one past the highest position, deleted rows counted. The list
 * and count methods read without a transaction. soft_delete_folder reads the live folder, strips
 * its tag from every meeting and renames the tag with a deletion suffix, all in one immediate
 * transaction. A meeting is counted under a folder only while its JSON tags array holds that
 * folder's tag as a text value.
 */
#include "database/repositories/folder.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "database/repositories/repository_support.hpp"
#include "database/repositories/row_record.hpp"
#include "records/shared_helpers.hpp"

namespace velmaris::database::repositories {
namespace {

constexpr std::string_view kTarget = "app_lib::database::repositories::folder";
// Shared by get_folder and soft_delete_folder, so both treat a soft-deleted folder as missing.
constexpr std::string_view kSelectLive = "SELECT * FROM folders WHERE id = ? AND deleted_at IS NULL";

// Whole milliseconds since the epoch: 10 seconds and 250,000,000 nanoseconds give 10 × 1000 + 250
// = 10250.
std::int64_t unix_milliseconds(const DateTimeUtc& time) {
    return time.unix_seconds() * 1000 + time.subsec_nanos() / 1'000'000;
}

}  // namespace

sql::Result<FolderRecord> FolderRepository::create_folder(const sql::Pool& pool, std::string_view name,
                                                          const std::optional<std::string>& color,
                                                          const std::optional<std::string>& id) {
    FolderRecord folder;
    // A caller-supplied id is used as given, so an id that already exists reaches the
    // unique-violation branch below.
    folder.id = id ? *id : new_prefixed_id("folder-");
    folder.name = std::string(name);
    // The tag comes from the name alone; rename_folder never recomputes it, so it stays fixed
    // while the name changes.
    folder.tag = records::slugify_folder_tag(name);
    folder.color = color.value_or("amber");
    folder.created_at = folder.updated_at = DateTimeUtc::now();

    // Deleted folders count too, so a new folder never shares a place with
    // one that sync may still bring back.
    auto highest = first_column<std::optional<std::int32_t>>(pool.fetch_optional("SELECT MAX(position) FROM folders"));
    if (!highest) return sql::fail(std::move(highest).error());
    // The outer optional covers a missing row and the inner one a NULL MAX. An empty table gives
    // NULL and position 0; positions 0, 1 and 4 give 5.
    const auto maximum = highest->value_or(std::nullopt);
    folder.position = maximum ? *maximum + 1 : 0;

    auto inserted = pool.execute(
        "INSERT INTO folders (id, name, tag, position, color, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
        folder.id, folder.name, folder.tag, folder.position, folder.color, folder.created_at, folder.updated_at);
    // Only a uniqueness failure becomes the invalid-data error; any other failure is passed on
    // unchanged and is not logged here.
    if (!inserted) {
        if (!is_unique_violation(inserted.error())) return sql::fail(std::move(inserted).error());
        core::log::error(kTarget, "Folder with similar name already exists: {}", name);
        return sql::fail(sql::Error::protocol("A folder with a similar name already exists"));
    }
    core::log::info(kTarget, "Created folder '{}' with tag '{}' and color '{}'", folder.name, folder.tag,
                    *folder.color);
    return folder;
}

sql::Result<std::vector<FolderRecord>> FolderRepository::list_folders(const sql::Pool& pool) {
    return decode_rows<FolderRecord>(
        pool.fetch_all("SELECT * FROM folders WHERE deleted_at IS NULL ORDER BY position ASC, name ASC"));
}

sql::Result<std::vector<FolderRecord>> FolderRepository::list_all_folders(const sql::Pool& pool) {
    // Same ordering as list_folders, but deleted_at is not tested, so soft-deleted rows with their
    // renamed tags appear too.
    return decode_rows<FolderRecord>(pool.fetch_all("SELECT * FROM folders ORDER BY position ASC, name ASC"));
}

sql::Result<std::optional<FolderRecord>> FolderRepository::get_folder(const sql::Pool& pool, std::string_view id) {
    return decode_optional_row<FolderRecord>(pool.fetch_optional(kSelectLive, id));
}

sql::Result<bool> FolderRepository::rename_folder(const sql::Pool& pool, std::string_view id, std::string_view name) {
    auto changed =
        pool.execute("UPDATE folders SET name = ?, updated_at = ? WHERE id = ?", name, DateTimeUtc::now(), id);
    if (!changed) return sql::fail(std::move(changed).error());
    // The UPDATE does not test deleted_at, so the id of a soft-deleted folder also counts as found
    // and is renamed.
    if (*changed == 0) return false;
    core::log::info(kTarget, "Renamed folder {} to '{}'", id, name);
    return true;
}

sql::Result<bool> FolderRepository::update_folder_color(const sql::Pool& pool, std::string_view id,
                                                        std::string_view color) {
    auto changed =
        pool.execute("UPDATE folders SET color = ?, updated_at = ? WHERE id = ?", color, DateTimeUtc::now(), id);
    if (!changed) return sql::fail(std::move(changed).error());
    // As with renaming, zero changed rows means no folder row has the id, live or deleted.
    if (*changed == 0) return false;
    core::log::info(kTarget, "Updated folder {} color to '{}'", id, color);
    return true;
}

sql::Status FolderRepository::reorder_folders(const sql::Pool& pool, const std::vector<std::string>& ids) {
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());
    const auto now = DateTimeUtc::now();
    // The list position becomes the stored position: ["b", "a"] gives b 0 and a 1. A repeated id
    // ends at its last index, so ["a", "b", "a"] leaves a at 2. All rows get the same updated_at.
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // The first failed update returns at once, and the commit below is never reached.
        if (auto moved = transaction->execute("UPDATE folders SET position = ?, updated_at = ? WHERE id = ?",
                                              static_cast<std::int32_t>(index), now, ids[index]);
            !moved)
            return sql::fail(std::move(moved).error());
    }
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    core::log::info(kTarget, "Reordered {} folders", ids.size());
    return {};
}

sql::Result<std::int64_t> FolderRepository::count_folder_meetings(const sql::Pool& pool, std::string_view tag) {
    auto row = pool.fetch_one(
        "SELECT COUNT(*) FROM meetings WHERE tags IS NOT NULL "
        "AND EXISTS (SELECT 1 FROM json_each(meetings.tags) WHERE value = ?)",
        tag);
    if (!row) return sql::fail(std::move(row).error());
    // COUNT(*) always yields one row, so column 0 is read directly; a meeting is counted once even
    // when its array holds the tag twice, because EXISTS only tests for presence.
    return row->get<std::int64_t>(std::size_t{0});
}

sql::Result<std::unordered_map<std::string, std::int64_t>> FolderRepository::count_meetings_per_tag(
    const sql::Pool& pool) {
    // Counted as count_folder_meetings counts: a meeting once however often it
    // holds a tag, and only values stored as text (the tag bound there is
    // text, which never equals a JSON number, true, false or null).
    auto rows = pool.fetch_all(
        "SELECT j.value, COUNT(DISTINCT meetings.rowid) FROM meetings, json_each(meetings.tags) AS j "
        "WHERE meetings.tags IS NOT NULL AND typeof(j.value) = 'text' GROUP BY j.value");
    if (!rows) return sql::fail(std::move(rows).error());
    std::unordered_map<std::string, std::int64_t> counts;
    counts.reserve(rows->size());
    for (const auto& row : *rows) {
        // GROUP BY gives each tag one row, so emplace never meets a key that is already present.
        auto tag = row.get<std::string>(std::size_t{0});
        if (!tag) return sql::fail(std::move(tag).error());
        auto count = row.get<std::int64_t>(std::size_t{1});
        if (!count) return sql::fail(std::move(count).error());
        counts.emplace(std::move(*tag), *count);
    }
    return counts;
}

sql::Result<bool> FolderRepository::soft_delete_folder(const sql::Pool& pool, std::string_view id) {
    // The folder is read inside the transaction, so the tag taken off the
    // meetings is the one the folder still has when it is marked.
    auto transaction = pool.begin(sql::TransactionBehavior::Immediate);
    if (!transaction) return sql::fail(std::move(transaction).error());
    auto folder = decode_optional_row<FolderRecord>(transaction->fetch_optional(kSelectLive, id));
    if (!folder) return sql::fail(std::move(folder).error());
    if (!*folder) return false;

    const auto now = DateTimeUtc::now();
    const auto& old_tag = (*folder)->tag;
    // The deletion time is appended to the old tag: tag "work" deleted at 10250 ms becomes
    // "work__del_10250", which leaves "work" free for a new folder.
    const auto new_tag = fmt::format("{}__del_{}", old_tag, unix_milliseconds(now));
    // Each meeting holding the tag gets its array rebuilt from its other values. When the tag was
    // its only value, json_group_array over no rows stores '[]'. Meetings without the tag keep
    // their updated_at.
    if (auto untagged = transaction->execute(
            "UPDATE meetings SET tags = (SELECT json_group_array(value) FROM "
            "(SELECT value FROM meetings m2, json_each(m2.tags) WHERE m2.id = meetings.id AND value != ?)), "
            "updated_at = ? WHERE tags IS NOT NULL AND tags != '[]' "
            "AND EXISTS (SELECT 1 FROM json_each(meetings.tags) WHERE value = ?)",
            old_tag, now, old_tag);
        !untagged)
        return sql::fail(std::move(untagged).error());
    // The deleted_at test repeats the live check made in this same transaction.
    auto marked = transaction->execute(
        "UPDATE folders SET deleted_at = ?, updated_at = ?, tag = ? WHERE id = ? AND deleted_at IS NULL", now, now,
        new_tag, id);
    if (!marked) return sql::fail(std::move(marked).error());
    if (auto committed = transaction->commit(); !committed) return sql::fail(std::move(committed).error());
    // The meetings update is already committed by this point, and zero marked rows still return
    // false.
    if (*marked == 0) return false;
    core::log::info(kTarget, "Soft-deleted folder '{}' (tag {} → {})", (*folder)->name, old_tag, new_tag);
    return true;
}

}  // namespace velmaris::database::repositories

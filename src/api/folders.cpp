// Library folders: the list with meeting counts, creation, renaming and
// reordering; a folder's meetings, moving a meeting between folders, colour
// changes and deletion (a tombstone; its tag is taken off every meeting).
#include <unordered_map>

#include "api/api_records.hpp"
#include "api/api_support.hpp"
#include "api/commands.hpp"
#include "core/log.hpp"
#include "database/repositories/folder.hpp"
#include "database/repositories/meeting.hpp"
#include "database/repositories/meeting_list.hpp"

namespace velmaris::api {
namespace {
using database::repositories::FolderRecord;
using database::repositories::FolderRepository;
using database::repositories::MeetingListItem;
using database::repositories::MeetingListRepository;
using database::repositories::MeetingsRepository;
using framework::Invocation;

// Folders come from one query and their counts from a second, grouped query; only a failure of the
// first fails the command.
core::Result<std::vector<FolderInfo>> api_get_folders(Invocation& inv) {
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_get_folders called");
    auto folders = FolderRepository::list_folders(pool);
    if (!folders) {
        core::log::error(kTarget, "Failed to get folders: {}", folders.error().text());
        return core::fail(db_error(folders.error()));
    }
    // One grouped count for every folder; counts that cannot be made show 0
    // and the list still answers.
    const auto counts =
        FolderRepository::count_meetings_per_tag(pool).value_or(std::unordered_map<std::string, std::int64_t>{});
    std::vector<FolderInfo> infos;
    infos.reserve(folders->size());
    for (auto& folder : *folders) {
        // The lookup goes by tag, not by id: counts {"work": 3} give the folder tagged "work" the
        // number 3, while a tag with no meetings has no entry and gets 0.
        const auto found = counts.find(folder.tag);
        const std::int64_t count = found == counts.end() ? 0 : found->second;
        // The braces fill FolderInfo by position, so this order must follow its members. The tag
        // is moved only after the lookup above has used it, and moving is sound because the folder
        // list is not read again.
        infos.push_back(FolderInfo{std::move(folder.id), std::move(folder.name), std::move(folder.tag),
                                   folder.position, std::move(folder.color), folder.created_at.to_sql_text(),
                                   folder.updated_at.to_sql_text(), count});
    }
    core::log::info(kTarget, "Returning {} folders", infos.size());
    return infos;
}

// name is required while color and id are optional and are handed to the repository unchanged. The
// answer is the record as the repository stored it, including the tag it holds.
core::Result<FolderRecord> api_create_folder(Invocation& inv) {
    const auto name = VEL_TRY(inv.arg<std::string>("name"));
    const auto color = VEL_TRY(inv.optional_arg<std::string>("color"));
    const auto id = VEL_TRY(inv.optional_arg<std::string>("id"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_create_folder called with name: {}, color: {}, id: {}", name,
                    optional_for_log(color), optional_for_log(id));
    auto folder = FolderRepository::create_folder(pool, name, color, id);
    if (!folder) {
        core::log::error(kTarget, "Failed to create folder: {}", folder.error().text());
        return core::fail(db_error(folder.error()));
    }
    core::log::info(kTarget, "Created folder: {} (tag: {}, color: {})", folder->name, folder->tag,
                    optional_for_log(folder->color));
    // The record is moved out of the Result because nothing reads it afterwards.
    return std::move(*folder);
}

// The repository answers with an error, false or true: a database error fails the command, false
// means no folder had this id, and true is success.
core::Status api_rename_folder(Invocation& inv) {
    const auto folder_id = VEL_TRY(inv.arg<std::string>("folderId"));
    const auto name = VEL_TRY(inv.arg<std::string>("name"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_rename_folder called: {} -> {}", folder_id, name);
    auto renamed = FolderRepository::rename_folder(pool, folder_id, name);
    if (!renamed) {
        core::log::error(kTarget, "Failed to rename folder: {}", renamed.error().text());
        return core::fail(db_error(renamed.error()));
    }
    if (!*renamed) {
        core::log::warn(kTarget, "Folder not found: {}", folder_id);
        return core::fail("Folder not found");
    }
    core::log::info(kTarget, "Renamed folder {} to '{}'", folder_id, name);
    return core::ok();
}

// The whole id list goes to the repository in the order received; nothing here checks it for
// emptiness, duplicates or unknown ids.
core::Status api_reorder_folders(Invocation& inv) {
    const auto ids = VEL_TRY(inv.arg<std::vector<std::string>>("folderIds"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_reorder_folders called with {} folders", ids.size());
    if (auto reordered = FolderRepository::reorder_folders(pool, ids); !reordered) {
        core::log::error(kTarget, "Failed to reorder folders: {}", reordered.error().text());
        return core::fail(db_error(reordered.error()));
    }
    core::log::info(kTarget, "Reordered folders");
    return core::ok();
}

// The folder id is resolved to its tag first, because meetings are listed by tag. An unknown id
// fails with "Folder not found" before any meeting query runs.
core::Result<std::vector<MeetingListItem>> api_get_folder_meetings(Invocation& inv) {
    const auto folder_id = VEL_TRY(inv.arg<std::string>("folderId"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_get_folder_meetings called: {}", folder_id);
    auto folder = FolderRepository::get_folder(pool, folder_id);
    if (!folder) return core::fail(db_error(folder.error()));
    if (!*folder) return core::fail("Folder not found");
    auto meetings = MeetingListRepository::list_folder_meetings(pool, (*folder)->tag);
    if (!meetings) {
        core::log::error(kTarget, "Failed to get folder meetings: {}", meetings.error().text());
        return core::fail(db_error(meetings.error()));
    }
    core::log::info(kTarget, "Found {} meetings in folder {}", meetings->size(), folder_id);
    return std::move(*meetings);
}

// An absent folderId means that no folder tag is added, so the meeting ends up in no folder.
core::Status api_move_meeting_to_folder(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto folder_id = VEL_TRY(inv.optional_arg<std::string>("folderId"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_move_meeting_to_folder called: meeting {} -> folder {}", meeting_id,
                    optional_for_log(folder_id));
    // The tags of all listed folders go to the repository along with the target's tag, so it knows
    // which of the meeting's tags are folder tags. A failed listing stops the command before the
    // meeting is touched.
    auto folders = FolderRepository::list_folders(pool);
    if (!folders) return core::fail(db_error(folders.error()));
    std::vector<std::string> folder_tags;
    folder_tags.reserve(folders->size());
    for (const auto& folder : *folders) folder_tags.push_back(folder.tag);

    std::optional<std::string> tag_to_add;
    // An unknown target folder fails here, before the meeting's tags are read or written.
    if (folder_id) {
        auto target = FolderRepository::get_folder(pool, *folder_id);
        if (!target) return core::fail(db_error(target.error()));
        if (!*target) return core::fail("Folder not found");
        tag_to_add = (*target)->tag;
    }
    // The read and the write of the tag list run in one immediate transaction.
    auto moved = MeetingsRepository::update_tags(pool, meeting_id, folder_tags, tag_to_add);
    if (!moved) {
        core::log::error(kTarget, "Failed to move meeting: {}", moved.error().text());
        return core::fail(db_error(moved.error()));
    }
    // False from update_tags means that no meeting has this id.
    if (!*moved) {
        core::log::warn(kTarget, "Meeting not found: {}", meeting_id);
        return core::fail("Meeting not found");
    }
    core::log::info(kTarget, "Moved meeting {} to folder {}", meeting_id, optional_for_log(folder_id));
    return core::ok();
}

// The colour text is not checked here; a false answer from the repository means that no folder
// matched.
core::Status api_update_folder_color(Invocation& inv) {
    const auto folder_id = VEL_TRY(inv.arg<std::string>("folderId"));
    const auto color = VEL_TRY(inv.arg<std::string>("color"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_update_folder_color called: {} -> {}", folder_id, color);
    auto changed = FolderRepository::update_folder_color(pool, folder_id, color);
    if (!changed) {
        core::log::error(kTarget, "Failed to update folder color: {}", changed.error().text());
        return core::fail(db_error(changed.error()));
    }
    if (!*changed) {
        core::log::warn(kTarget, "Folder not found: {}", folder_id);
        return core::fail("Folder not found");
    }
    core::log::info(kTarget, "Updated folder {} color to '{}'", folder_id, color);
    return core::ok();
}

// The repository marks the folder deleted instead of removing its row, and it answers false when
// no folder matched.
core::Status api_delete_folder(Invocation& inv) {
    const auto folder_id = VEL_TRY(inv.arg<std::string>("folderId"));
    const auto pool = VEL_TRY(state_pool(inv));
    core::log::info(kTarget, "api_delete_folder called: {}", folder_id);
    auto deleted = FolderRepository::soft_delete_folder(pool, folder_id);
    if (!deleted) {
        core::log::error(kTarget, "Failed to delete folder: {}", deleted.error().text());
        return core::fail(db_error(deleted.error()));
    }
    if (!*deleted) {
        core::log::warn(kTarget, "Folder not found: {}", folder_id);
        return core::fail("Folder not found");
    }
    core::log::info(kTarget, "Deleted folder {}", folder_id);
    return core::ok();
}

}  // namespace

// Each command is attached in turn. The first attach that fails returns its error, and the
// commands after it stay unregistered.
core::Status attach_folder_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_get_folders", api_get_folders));
    VEL_TRY_STATUS(registry.attach("api_create_folder", api_create_folder));
    VEL_TRY_STATUS(registry.attach("api_rename_folder", api_rename_folder));
    VEL_TRY_STATUS(registry.attach("api_reorder_folders", api_reorder_folders));
    VEL_TRY_STATUS(registry.attach("api_get_folder_meetings", api_get_folder_meetings));
    VEL_TRY_STATUS(registry.attach("api_move_meeting_to_folder", api_move_meeting_to_folder));
    VEL_TRY_STATUS(registry.attach("api_update_folder_color", api_update_folder_color));
    VEL_TRY_STATUS(registry.attach("api_delete_folder", api_delete_folder));
    return core::ok();
}

}  // namespace velmaris::api

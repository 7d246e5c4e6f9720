/*
 * Registers the school-mode class commands and turns each invocation into calls on the class and
 * folder repositories. Each handler reads its named arguments first and only then fetches the
 * database pool from the app state, so a missing or mistyped argument fails before any database
 * work. Repository errors leave through one of two helpers: checked logs them as the command's
 * failure, while plain passes them on unlogged. Creating or deleting a class can also create or
 * soft-delete its folder, and renaming a class also renames that folder, so class and folder rows
 * are kept in step here rather than in the repositories.
 */
#include "api/school.hpp"

#include "api/school_support.hpp"
#include "database/repositories/class.hpp"
#include "database/repositories/folder.hpp"
#include "records/command_args.hpp"
#include "records/command_results.hpp"

namespace velmaris::api::school {
namespace {

using database::repositories::ClassAlarmRecord;
using database::repositories::ClassExceptionRecord;
using database::repositories::ClassRecord;
using database::repositories::ClassRepository;
using database::repositories::FolderRecord;
using database::repositories::FolderRepository;
using framework::Invocation;

// Log target for every message in this file, also handed to logged_failure by checked.
constexpr std::string_view kTarget = "app_lib::api::school";

// Turns a repository result into a command result, logging a failure as "<command> failed:
// <error>" under this module's target.
template <class T>
core::Result<T> checked(const Invocation& inv, database::sql::Result<T> result) {
    return logged_failure(kTarget, inv, std::move(result));
}

// Same conversion as checked but without logging, used for the intermediate reads whose failures
// are either logged by the caller or simply passed on.
template <class T>
core::Result<T> plain(database::sql::Result<T> result) {
    if (!result) return core::fail(result.error().to_core());
    return std::move(*result);
}

// ---- classes ----

core::Result<ClassRecord> create_class(Invocation& inv) {
    const auto payload = VEL_TRY(inv.arg<records::CreateClassPayload>("payload"));
    const auto pool = VEL_TRY(school_pool(inv));
    core::log::info(kTarget, "api_school_create_class: '{}'", payload.name);

    // Holds an id only when this call made the folder, so a failed class insert never touches a
    // folder the caller supplied.
    std::optional<std::string> created_folder;
    std::string folder_id;
    if (payload.folder_id) {
        folder_id = *payload.folder_id;
    } else {
        // The new folder takes the class's name and colour.
        auto folder = FolderRepository::create_folder(pool, payload.name, payload.color, std::nullopt);
        if (!folder) {
            core::log::error(kTarget, "Failed to create class folder: {}", folder.error().text());
            return core::fail(folder.error().to_core());
        }
        folder_id = folder->id;
        created_folder = folder->id;
    }

    auto created = ClassRepository::create_class(pool, folder_id, payload);
    // Success answers the repository's stored record rather than anything built from the payload.
    if (created) return std::move(*created);
    if (created_folder) {
        // The folder was made for this class only: leave it as a tombstone so its name is free again.
        if (auto cleaned = FolderRepository::soft_delete_folder(pool, *created_folder); !cleaned)
            core::log::error(kTarget, "Failed to clean up orphan folder {} after class create error: {}",
                             *created_folder, cleaned.error().text());
    }
    // Reached after any cleanup attempt, so the class error is what the caller sees even if the
    // folder cleanup also failed.
    core::log::error(kTarget, "api_school_create_class failed: {}", created.error().text());
    return core::fail(created.error().to_core());
}

core::Result<records::DeleteClassResult> delete_class(Invocation& inv) {
    const auto class_id = VEL_TRY(inv.arg<std::string>("classId"));
    const auto delete_folder = VEL_TRY(inv.arg<bool>("deleteFolder"));
    const auto pool = VEL_TRY(school_pool(inv));
    core::log::info(kTarget, "api_school_delete_class: {} (delete_folder={})", class_id, delete_folder);

    // Reading the class first lets an unknown id answer {false, false} instead of an error, and
    // captures folder_id before the row is soft-deleted.
    const auto found = VEL_TRY(plain(ClassRepository::get_class(pool, class_id)));
    if (!found) return records::DeleteClassResult{false, false};
    const bool deleted = VEL_TRY(plain(ClassRepository::soft_delete_class(pool, class_id)));
    // The folder is left alone when nothing was deleted or the caller did not ask for it; the
    // second field then reports false.
    if (!deleted || !delete_folder) return records::DeleteClassResult{deleted, false};
    auto folder_deleted = FolderRepository::soft_delete_folder(pool, found->folder_id);
    if (!folder_deleted) {
        core::log::error(kTarget, "Failed to delete folder for class {}: {}", class_id, folder_deleted.error().text());
        // By this point the class is already soft-deleted, so this error concerns only the folder
        // step.
        return core::fail(folder_deleted.error().to_core());
    }
    return records::DeleteClassResult{true, *folder_deleted};
}

core::Result<ClassRecord> update_class(Invocation& inv) {
    const auto class_id = VEL_TRY(inv.arg<std::string>("classId"));
    const auto patch = VEL_TRY(inv.arg<records::UpdateClassPayload>("patch"));
    const auto pool = VEL_TRY(school_pool(inv));
    core::log::info(kTarget, "api_school_update_class: {}", class_id);

    const bool changed = VEL_TRY(checked(inv, ClassRepository::update_class(pool, class_id, patch)));
    // An empty patch changes nothing and so cannot tell a class from no class.
    if (!changed) return core::fail("Class not found", core::ErrorKind::NotFound);
    // Only a patch that sets a name reaches the folder; a failed folder rename is a warning and
    // the class keeps its new name.
    if (patch.name) {
        // Re-reads the row to learn its folder_id; if the row is gone the folder rename is skipped
        // silently.
        const auto row = VEL_TRY(plain(ClassRepository::get_class(pool, class_id)));
        if (row) {
            if (auto renamed = FolderRepository::rename_folder(pool, row->folder_id, *patch.name); !renamed)
                core::log::warn(kTarget, "Class {} renamed but folder rename failed: {}", class_id,
                                renamed.error().text());
        }
    }
    // Answers a fresh read, so the caller sees the stored values after the patch rather than the
    // patch itself.
    auto after = VEL_TRY(plain(ClassRepository::get_class(pool, class_id)));
    if (!after) return core::fail("Class disappeared after update", core::ErrorKind::NotFound);
    return std::move(*after);
}

core::Result<std::optional<ClassRecord>> get_class(Invocation& inv) {
    const auto class_id = VEL_TRY(inv.arg<std::string>("classId"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::get_class(pool, class_id));
}

core::Result<std::vector<ClassRecord>> list_classes(Invocation& inv) {
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::list_classes(pool));
}

// ---- occurrence exceptions ----

core::Result<ClassExceptionRecord> cancel_occurrence(Invocation& inv) {
    // An occurrence is identified by class, original date and slot index together; the same triple
    // is the key a reschedule uses.
    database::repositories::Occurrence occurrence;
    occurrence.class_id = VEL_TRY(inv.arg<std::string>("classId"));
    occurrence.original_date = VEL_TRY(inv.arg<std::string>("originalDate"));
    occurrence.slot_index = VEL_TRY(inv.arg<std::int32_t>("slotIndex"));
    // The reason may be absent and is passed on as an empty optional.
    const auto reason = VEL_TRY(inv.optional_arg<std::string>("reason"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::cancel_occurrence(pool, occurrence, reason));
}

core::Result<ClassExceptionRecord> reschedule_occurrence(Invocation& inv) {
    const auto payload = VEL_TRY(inv.arg<records::RescheduleOccurrencePayload>("payload"));
    const auto pool = VEL_TRY(school_pool(inv));
    // Splits the payload into the occurrence being changed and the change applied to it.
    const database::repositories::Occurrence occurrence{payload.class_id, payload.original_date, payload.slot_index};
    const database::repositories::OccurrenceChange change{payload.new_date, payload.new_start, payload.new_end,
                                                          payload.new_location, payload.reason};
    return checked(inv, ClassRepository::reschedule_occurrence(pool, occurrence, change));
}

core::Result<bool> remove_exception(Invocation& inv) {
    const auto exception_id = VEL_TRY(inv.arg<std::string>("exceptionId"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::remove_exception(pool, exception_id));
}

core::Result<std::vector<ClassExceptionRecord>> list_exceptions(Invocation& inv) {
    const auto class_id = VEL_TRY(inv.arg<std::string>("classId"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::list_exceptions(pool, class_id));
}

// ---- alarm log ----

struct AlarmKey {
    std::string class_id;
    std::string occurrence_date;
    std::string alarm_kind;
};

// Reads the three arguments that together identify one alarm, shared by the record and the
// has-fired commands so both match on the same key.
core::Result<AlarmKey> alarm_key(Invocation& inv) {
    AlarmKey key;
    key.class_id = VEL_TRY(inv.arg<std::string>("classId"));
    key.occurrence_date = VEL_TRY(inv.arg<std::string>("occurrenceDate"));
    key.alarm_kind = VEL_TRY(inv.arg<std::string>("alarmKind"));
    return key;
}

core::Result<ClassAlarmRecord> record_alarm_fired(Invocation& inv) {
    const auto key = VEL_TRY(alarm_key(inv));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::record_alarm_fired(pool, key.class_id, key.occurrence_date, key.alarm_kind));
}

core::Result<bool> has_alarm_fired(Invocation& inv) {
    const auto key = VEL_TRY(alarm_key(inv));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::has_alarm_fired(pool, key.class_id, key.occurrence_date, key.alarm_kind));
}

core::Result<std::vector<ClassAlarmRecord>> list_alarms(Invocation& inv) {
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::list_alarms(pool));
}

// ---- sync listings (tombstones included) ----

core::Result<std::vector<FolderRecord>> list_folders_for_sync(Invocation& inv) {
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, FolderRepository::list_all_folders(pool));
}

core::Result<std::vector<ClassRecord>> list_classes_for_sync(Invocation& inv) {
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::list_all_classes(pool));
}

core::Result<std::vector<ClassExceptionRecord>> list_exceptions_for_sync(Invocation& inv) {
    const auto class_id = VEL_TRY(inv.arg<std::string>("classId"));
    const auto pool = VEL_TRY(school_pool(inv));
    return checked(inv, ClassRepository::list_all_exceptions(pool, class_id));
}

}  // namespace

// Attaches commands in order and returns at the first failure, leaving the commands before it
// attached.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("api_school_create_class", create_class));
    VEL_TRY_STATUS(registry.attach("api_school_delete_class", delete_class));
    VEL_TRY_STATUS(registry.attach("api_school_update_class", update_class));
    VEL_TRY_STATUS(registry.attach("api_school_get_class", get_class));
    VEL_TRY_STATUS(registry.attach("api_school_list_classes", list_classes));
    VEL_TRY_STATUS(registry.attach("api_school_cancel_occurrence", cancel_occurrence));
    VEL_TRY_STATUS(registry.attach("api_school_reschedule_occurrence", reschedule_occurrence));
    VEL_TRY_STATUS(registry.attach("api_school_remove_exception", remove_exception));
    VEL_TRY_STATUS(registry.attach("api_school_list_exceptions", list_exceptions));
    VEL_TRY_STATUS(registry.attach("api_school_record_alarm_fired", record_alarm_fired));
    VEL_TRY_STATUS(registry.attach("api_school_has_alarm_fired", has_alarm_fired));
    VEL_TRY_STATUS(registry.attach("api_school_list_alarms", list_alarms));
    VEL_TRY_STATUS(registry.attach("api_school_list_folders_for_sync", list_folders_for_sync));
    VEL_TRY_STATUS(registry.attach("api_school_list_classes_for_sync", list_classes_for_sync));
    VEL_TRY_STATUS(registry.attach("api_school_list_exceptions_for_sync", list_exceptions_for_sync));
    return core::ok();
}

}  // namespace velmaris::api::school

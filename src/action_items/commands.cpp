/*
 * Implements the action-item commands that the page calls by name, and registers them. Each
 * handler reads its named arguments before the database pool, so a missing argument fails before
 * any database work, and db_error adds a command-specific prefix to each repository failure.
 * Editing runs synchronously. Extraction and scanning queue a job on the runtime's blocking pool
 * and return at once. The briefing commands read the stored briefing mode and pass the work to the
 * briefing module.
 */
#include "action_items/commands.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "action_items/briefing.hpp"
#include "action_items/clock.hpp"
#include "action_items/scheduler.hpp"
#include "action_items/service.hpp"
#include "api/api_support.hpp"
#include "core/runtime.hpp"
#include "core/unicode.hpp"
#include "database/repositories/action_item.hpp"
#include "database/repositories/user_preferences.hpp"

namespace velmaris::action_items {
namespace {

using api::db_error;
using api::state_pool;
using database::repositories::ActionItem;
using database::repositories::ActionItemRepository;
using database::repositories::UserPreferencesRepository;
using framework::Invocation;

// Comparisons are exact and case-sensitive, so "High" is rejected; add and set_priority both use
// this check.
bool is_priority(std::string_view priority) { return priority == "high" || priority == "medium" || priority == "low"; }

core::Error invalid_priority(std::string_view priority) {
    return core::Error(fmt::format("Invalid priority '{}': must be high, medium, or low", priority),
                       core::ErrorKind::InvalidInput);
}

// --- listing, adding, deleting ---

core::Result<std::vector<ActionItem>> get_all(Invocation& inv) {
    const auto pool = VEL_TRY(state_pool(inv));
    auto items = ActionItemRepository::list_all(pool);
    if (!items) return core::fail(db_error("Failed to get action items: ", items.error()));
    return std::move(*items);
}

core::Result<std::vector<ActionItem>> get_by_meeting(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(state_pool(inv));
    auto items = ActionItemRepository::list_for_meeting(pool, meeting_id);
    if (!items) return core::fail(db_error("Failed to get action items for meeting: ", items.error()));
    return std::move(*items);
}

core::Result<std::int64_t> get_open_count(Invocation& inv) {
    const auto pool = VEL_TRY(state_pool(inv));
    auto count = ActionItemRepository::count_open(pool);
    if (!count) return core::fail(db_error("Failed to get open count: ", count.error()));
    return *count;
}

// meetingId may be absent. The text is trimmed before the emptiness check, so whitespace-only text
// is rejected and the stored text has no surrounding spaces. A missing priority becomes medium,
// but a priority that is given and invalid is rejected rather than replaced.
core::Result<ActionItem> add(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.optional_arg<std::string>("meetingId"));
    const auto text = VEL_TRY(inv.arg<std::string>("text"));
    const auto priority = VEL_TRY(inv.optional_arg<std::string>("priority"));
    const auto trimmed = core::unicode::trim(text);
    if (trimmed.empty()) return core::fail(core::Error("Action item text cannot be empty", core::ErrorKind::InvalidInput));
    const std::string chosen = priority.value_or("medium");
    if (!is_priority(chosen)) return core::fail(invalid_priority(chosen));
    const auto pool = VEL_TRY(state_pool(inv));
    auto item = ActionItemRepository::add_item(pool, meeting_id, trimmed, chosen);
    if (!item) return core::fail(db_error("Failed to add action item: ", item.error()));
    return std::move(*item);
}

core::Status remove(Invocation& inv) {
    const auto item_id = VEL_TRY(inv.arg<std::string>("itemId"));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto removed = ActionItemRepository::remove(pool, item_id); !removed)
        return core::fail(db_error("Failed to delete item: ", removed.error()));
    return core::ok();
}

// --- editing ---

// Gives an item its immediate reminder when it became due today and is open.
void remind_if_due_today(framework::App& app, const database::sql::Pool& pool, const std::string& item_id,
                         const std::string& due_date) {
    // Any other date returns at once. A failed lookup is ignored because the due date is already
    // saved and the reminder is only an extra. The item is looked up again among today's due items
    // rather than trusted from the arguments.
    if (due_date != today_local_date()) return;
    auto due = ActionItemRepository::list_due(pool, due_date);
    if (!due) return;
    const auto found = std::ranges::find(*due, item_id, &ActionItem::id);
    if (found == due->end()) return;
    // The reminder runs as a task on the runtime, so set_due_date does not wait for it. The text
    // is copied into the task, but the app is captured by reference and must outlive the task.
    core::runtime().spawn([&app, text = found->text] { ActionItemsScheduler::fire_immediate_reminder(app, text); });
}

core::Status set_due_date(Invocation& inv) {
    const auto item_id = VEL_TRY(inv.arg<std::string>("itemId"));
    const auto due_date = VEL_TRY(inv.optional_arg<std::string>("dueDate"));
    // An absent dueDate clears the date. A date that is given must pass is_calendar_date, so
    // "2024-2-5" or "2024-02-30" is rejected before the database is touched.
    if (due_date && !is_calendar_date(*due_date))
        return core::fail(core::Error(fmt::format("Invalid date format '{}': expected YYYY-MM-DD", *due_date),
                                      core::ErrorKind::InvalidInput));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto set = ActionItemRepository::set_due_date(pool, item_id, due_date); !set)
        return core::fail(db_error("Failed to set due date: ", set.error()));
    // The reminder check runs only after the new date has been stored.
    if (due_date) remind_if_due_today(inv.app(), pool, item_id, *due_date);
    return core::ok();
}

core::Status set_priority(Invocation& inv) {
    const auto item_id = VEL_TRY(inv.arg<std::string>("itemId"));
    const auto priority = VEL_TRY(inv.arg<std::string>("priority"));
    if (!is_priority(priority)) return core::fail(invalid_priority(priority));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto set = ActionItemRepository::set_priority(pool, item_id, priority); !set)
        return core::fail(db_error("Failed to set priority: ", set.error()));
    return core::ok();
}

core::Status toggle_flagged(Invocation& inv) {
    const auto item_id = VEL_TRY(inv.arg<std::string>("itemId"));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto set = ActionItemRepository::toggle_flagged(pool, item_id); !set)
        return core::fail(db_error("Failed to toggle flagged: ", set.error()));
    return core::ok();
}

core::Status toggle_completed(Invocation& inv) {
    const auto item_id = VEL_TRY(inv.arg<std::string>("itemId"));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto set = ActionItemRepository::toggle_completed(pool, item_id); !set)
        return core::fail(db_error("Failed to toggle completed: ", set.error()));
    return core::ok();
}

// Runs `step` for each id in order; stops at the first failure with
// "<phrase> <id>: <cause>". What went before stays done.
template <class Step>
core::Status for_each_item(Invocation& inv, std::string_view phrase, Step step) {
    // itemIds is required. An empty list succeeds and does nothing. A failure keeps only its
    // cause's text in the new message.
    const auto ids = VEL_TRY(inv.arg<std::vector<std::string>>("itemIds"));
    const auto pool = VEL_TRY(state_pool(inv));
    for (const auto& id : ids) {
        if (auto done = step(pool, id); !done)
            return core::fail(core::Error(fmt::format("{} {}: {}", phrase, id, done.error().text())));
    }
    return core::ok();
}

core::Status bulk_delete(Invocation& inv) {
    return for_each_item(inv, "Failed to delete item",
                         [](const auto& pool, const std::string& id) { return ActionItemRepository::remove(pool, id); });
}

core::Status bulk_complete(Invocation& inv) {
    // The is_completed = 0 guard leaves an item that is already complete untouched, so its
    // original completed_at stays. datetime('now') in SQLite gives UTC time.
    return for_each_item(inv, "Failed to complete item", [](const auto& pool, const std::string& id) {
        return pool.execute(
            "UPDATE action_items SET is_completed = 1, completed_at = datetime('now'), updated_at = datetime('now') "
            "WHERE id = ? AND is_completed = 0",
            id);
    });
}

// --- extraction ---

core::Status extract(Invocation& inv) {
    auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(state_pool(inv));
    // The meeting's previous items are replaced only once the new extraction
    // has succeeded, so a failed run never leaves the meeting empty.
    // The model call holds its thread for the whole exchange: the blocking pool.
    core::runtime().spawn_blocking([&app = inv.app(), pool, meeting_id = std::move(meeting_id)] {
        run_extraction_job(app, pool, meeting_id, ExtractionMode::ReplacePrevious);
    });
    // Returns once the job is queued, so success here says nothing about how the extraction turns
    // out. The app is captured by reference, so it must outlive the job.
    return core::ok();
}

core::Result<std::int64_t> get_extracted_count(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(state_pool(inv));
    auto row = ActionItemRepository::get_extraction(pool, meeting_id);
    if (!row) return core::fail(db_error("Failed to get extraction status: ", row.error()));
    // A meeting with no extraction row reads as zero rather than an error.
    return *row ? (*row)->item_count : 0;
}

core::Status accept_reviewed(Invocation& inv) {
    const auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto keep = VEL_TRY(inv.arg<std::vector<std::string>>("itemsToKeep"));
    const auto reviewed = VEL_TRY(inv.arg<std::vector<std::string>>("reviewItemIds"));
    const auto pool = VEL_TRY(state_pool(inv));
    // Each reviewed id that is not in itemsToKeep is deleted. Ids in itemsToKeep that were not
    // reviewed are ignored. Deletion stops at the first failure, and the earlier deletions stay.
    for (const auto& id : reviewed) {
        // A linear search of keep for each reviewed id: the cost is the product of the two list
        // lengths.
        if (std::ranges::find(keep, id) != keep.end()) continue;
        // Only items of the reviewed meeting: an id of another meeting is left alone.
        if (auto removed = ActionItemRepository::remove_from_meeting(pool, id, meeting_id); !removed)
            return core::fail(db_error("Failed to delete item: ", removed.error()));
    }
    return core::ok();
}

core::Status scan(Invocation& inv) {
    auto meeting_id = VEL_TRY(inv.arg<std::string>("meetingId"));
    const auto pool = VEL_TRY(state_pool(inv));
    // The texts of the meeting's current items are read now and moved into the job. The scan
    // therefore works against the items as they were when called, and a read failure is reported
    // synchronously.
    auto existing = ActionItemRepository::list_for_meeting(pool, meeting_id);
    if (!existing) return core::fail(db_error("Failed to get existing items: ", existing.error()));
    std::vector<std::string> texts;
    texts.reserve(existing->size());
    for (auto& item : *existing) texts.push_back(std::move(item.text));
    core::runtime().spawn_blocking([&app = inv.app(), pool, meeting_id = std::move(meeting_id), texts = std::move(texts)] {
        scan_additional_items(app, pool, meeting_id, texts);
    });
    return core::ok();
}

// --- briefing ---

constexpr std::string_view kModeKey = "briefing_mode";

core::Result<std::string> get_briefing_mode(Invocation& inv) {
    const auto pool = VEL_TRY(state_pool(inv));
    auto mode = UserPreferencesRepository::get(pool, kModeKey);
    if (!mode) return core::fail(db_error("Failed to get briefing mode: ", mode.error()));
    // With no stored preference the mode is game_plan. A failed read is reported as an error, not
    // defaulted.
    return mode->value_or("game_plan");
}

core::Status set_briefing_mode(Invocation& inv) {
    const auto mode = VEL_TRY(inv.arg<std::string>("mode"));
    // Only these three modes can be stored. Any other value, including a different case, is
    // rejected before the database is touched.
    if (mode != "game_plan" && mode != "themes" && mode != "stale")
        return core::fail(core::Error(
            fmt::format("Invalid briefing mode '{}': must be game_plan, themes, or stale", mode),
            core::ErrorKind::InvalidInput));
    const auto pool = VEL_TRY(state_pool(inv));
    if (auto set = UserPreferencesRepository::set(pool, kModeKey, mode); !set)
        return core::fail(db_error("Failed to set briefing mode: ", set.error()));
    return core::ok();
}

core::Result<core::Json> generate_daily_briefing_command(Invocation& inv) {
    auto mode = VEL_TRY(inv.optional_arg<std::string>("mode"));
    const auto pool = VEL_TRY(state_pool(inv));
    // A missing mode argument falls back to the stored preference. Unlike get_briefing_mode, a
    // failed or empty read here quietly becomes game_plan.
    if (!mode) {
        auto stored = UserPreferencesRepository::get(pool, kModeKey);
        mode = stored && *stored ? **stored : std::string("game_plan");
    }
    auto briefing = VEL_TRY(generate_daily_briefing(pool, *mode));
    // When generate_daily_briefing returns nothing, the page receives JSON null rather than an
    // error.
    if (!briefing) return core::Json(nullptr);
    return core::record::to_json(*briefing);
}

core::Result<std::optional<std::string>> generate_briefing_command(Invocation& inv) {
    const auto pool = VEL_TRY(state_pool(inv));
    return generate_briefing(pool);
}

}  // namespace

// Registers the nineteen command names in order. The first attach that fails stops the rest and is
// returned, and the names already attached stay attached.
core::Status attach_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("action_items_get_all", get_all));
    VEL_TRY_STATUS(registry.attach("action_items_get_by_meeting", get_by_meeting));
    VEL_TRY_STATUS(registry.attach("action_items_get_open_count", get_open_count));
    VEL_TRY_STATUS(registry.attach("action_items_add", add));
    VEL_TRY_STATUS(registry.attach("action_items_delete", remove));
    VEL_TRY_STATUS(registry.attach("action_items_set_due_date", set_due_date));
    VEL_TRY_STATUS(registry.attach("action_items_set_priority", set_priority));
    VEL_TRY_STATUS(registry.attach("action_items_toggle_flagged", toggle_flagged));
    VEL_TRY_STATUS(registry.attach("action_items_toggle_completed", toggle_completed));
    VEL_TRY_STATUS(registry.attach("action_items_bulk_delete", bulk_delete));
    VEL_TRY_STATUS(registry.attach("action_items_bulk_complete", bulk_complete));
    VEL_TRY_STATUS(registry.attach("action_items_extract", extract));
    VEL_TRY_STATUS(registry.attach("action_items_get_extracted_count", get_extracted_count));
    VEL_TRY_STATUS(registry.attach("action_items_accept_reviewed", accept_reviewed));
    VEL_TRY_STATUS(registry.attach("action_items_scan", scan));
    VEL_TRY_STATUS(registry.attach("action_items_get_briefing_mode", get_briefing_mode));
    VEL_TRY_STATUS(registry.attach("action_items_set_briefing_mode", set_briefing_mode));
    VEL_TRY_STATUS(registry.attach("action_items_generate_daily_briefing", generate_daily_briefing_command));
    VEL_TRY_STATUS(registry.attach("action_items_generate_briefing", generate_briefing_command));
    return core::ok();
}

}  // namespace velmaris::action_items

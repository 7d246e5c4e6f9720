/*
 * Builds the daily briefing of open action items. sort_open_items splits items by due date and
 * staleness, select_top_priority_ids picks at most twenty ids from those lists, and each chosen
 * item becomes a prompt line naming its meeting. The prompt goes to the configured language model.
 * Its JSON reply is parsed into a game plan or themes analysis that keeps only chosen ids; a reply
 * that fails to parse falls back to a second, plain-paragraph request. The result may then be
 * translated into the shell language. run_startup_daily_briefing drives this at startup behind a
 * cloud-route check, an open-item check and a 20-hour cooldown, then stores a timestamp and a
 * notification and emits events.
 */
#include "action_items/briefing.hpp"

#include <algorithm>

#include "action_items/clock.hpp"
#include "action_items/model.hpp"
#include "action_items/translation.hpp"
#include "core/log.hpp"
#include "core/record.hpp"
#include "core/uuid.hpp"
#include "database/models.hpp"
#include "database/repositories/notification.hpp"
#include "database/repositories/user_preferences.hpp"
#include "lib/language.hpp"

namespace velmaris::action_items {
namespace {

using database::repositories::ActionItem;
using database::repositories::ActionItemRepository;
using database::repositories::UserPreferencesRepository;
using records::BriefingAnalysis;
using records::GamePlanAnalysis;
using records::ThemesAnalysis;

constexpr std::string_view kTarget = "app_lib::action_items::briefing";
// Undated items created this many days before today, or earlier, count as stale.
constexpr int kStaleDays = 7;
// With 20, select_top_priority_ids gets a per-category quota of 20 / 3 = 6 and a cap of 8 for
// overdue and due-today items.
constexpr std::size_t kTopPriorityLimit = 20;
// Order in which priorities are drawn. An item whose priority is none of these is picked only
// through the overdue, due-today or stale lists.
constexpr std::array<std::string_view, 3> kLevels{"high", "medium", "low"};

bool contains(const std::vector<std::string>& list, const std::string& id) {
    return std::ranges::find(list, id) != list.end();
}

// Returns a pointer into items, valid only while that vector is unchanged, or nullptr when no item
// has the id.
const ActionItem* find_item(const std::vector<ActionItem>& items, const std::string& id) {
    const auto found = std::ranges::find(items, id, &ActionItem::id);
    return found == items.end() ? nullptr : &*found;
}

// Example: a high item with no due date from meeting "Sync" gives "  id:7 — Send notes [HIGH] [NO
// DUE DATE] (from: Sync)". Medium and other priorities get no tag.
std::string item_line(const ActionItem& item, std::string_view meeting_title) {
    std::string line = fmt::format("  id:{} — {}", item.id, item.text);
    if (item.priority == "high") line += " [HIGH]";
    if (item.priority == "low") line += " [LOW]";
    line += item.due_date ? fmt::format(" (due: {})", *item.due_date) : std::string(" [NO DUE DATE]");
    return line + fmt::format(" (from: {})", meeting_title);
}

// A missing row or a null title gives fallback; only a failed query or a failed read of the column
// is an error.
core::Result<std::string> meeting_title(const database::sql::Pool& pool, const std::optional<std::string>& meeting_id,
                                        std::string_view fallback) {
    auto row = pool.fetch_optional("SELECT title FROM meetings WHERE id = ?", meeting_id);
    if (!row) return core::fail(core::Error(fmt::format("Failed to get meeting title: {}", row.error().text())));
    if (!*row) return std::string(fallback);
    auto title = (*row)->get<std::optional<std::string>>("title");
    if (!title) return core::fail(core::Error(fmt::format("Failed to get meeting title: {}", title.error().text())));
    return title->value_or(std::string(fallback));
}

// The header ends with "(", so the count closes it: "OVERDUE (" with two lines gives "OVERDUE
// (2):", then the lines joined by newlines with no trailing newline.
std::string section(std::string_view header, const std::vector<std::string>& lines) {
    std::string text = fmt::format("{}{}):\n", header, lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// Ids not in top are dropped from every list. lines must hold an entry for each id in top, or at()
// throws.
std::string user_prompt(const std::vector<std::string>& top, const BriefingLists& lists,
                        const std::map<std::string, std::string>& lines) {
    const auto lines_of = [&](const std::vector<std::string>& ids) {
        std::vector<std::string> out;
        for (const auto& id : ids)
            if (contains(top, id)) out.push_back(lines.at(id));
        return out;
    };
    // Future-dated chosen items land here. Stale ids are excluded even though stale has no
    // section, because every stale id is also in no_due_date and shows there.
    std::vector<std::string> other;
    for (const auto& id : top) {
        if (!contains(lists.overdue, id) && !contains(lists.due_today, id) && !contains(lists.no_due_date, id) &&
            !contains(lists.stale, id))
            other.push_back(lines.at(id));
    }
    const std::pair<std::string_view, std::vector<std::string>> sections[] = {
        {"OVERDUE (", lines_of(lists.overdue)},
        {"DUE TODAY (", lines_of(lists.due_today)},
        {"NO DUE DATE — schedule candidates (", lines_of(lists.no_due_date)},
        {"OTHER OPEN ITEMS (", other},
    };
    // Empty sections are skipped and the rest are separated by a blank line.
    std::string prompt;
    for (const auto& [header, section_lines] : sections) {
        if (section_lines.empty()) continue;
        if (!prompt.empty()) prompt += "\n\n";
        prompt += section(header, section_lines);
    }
    // Every id in top falls into some section above, so this fallback is reached only when top is
    // empty, giving "OPEN ITEMS (0):".
    if (!prompt.empty()) return prompt;
    std::vector<std::string> all;
    for (const auto& id : top) all.push_back(lines.at(id));
    return section("OPEN ITEMS (", all);
}

template <class Item>
std::vector<Item> keep_valid(std::vector<Item> items, const std::set<std::string>& valid) {
    std::erase_if(items, [&](const Item& item) { return !valid.contains(item.id); });
    return items;
}

// Drops entries whose id was not among the chosen ones, keeping the reply's order.
std::vector<records::GamePlanItem> to_plan_items(const std::vector<records::RawGamePlanItem>& raw,
                                                 const std::set<std::string>& valid) {
    std::vector<records::GamePlanItem> items;
    for (const auto& item : raw)
        if (valid.contains(item.id)) items.push_back({item.id, item.summary, item.reason});
    return items;
}

core::Error parse_error(const core::Error& error) {
    return core::Error(fmt::format("JSON parse error: {}", error.message));
}

// Translates the greeting and the analysis member by member, by the names
// the records write (doNow, not the reply's do_now).
void translate_analysis(std::string& greeting, BriefingAnalysis& analysis, Translator& translator,
                        std::string_view target, const ModelConfig& config) {
    core::log::info(kTarget, "[Translation] briefing walk engaged, target_lang={}", target);
    if (auto translated = translator.translate_text(greeting, target, config))
        greeting = std::move(*translated);
    else
        core::log::warn(kTarget, "[Translation] briefing greeting failed: {} — keeping original",
                        translated.error().message);
    // Each alternative is serialised to JSON and its text members are translated by path: eight
    // paths for a game plan, three for themes. The result is then read back. A walk failure leaves
    // kind untouched.
    std::visit(
        [&]<class Kind>(Kind& kind) {
            constexpr bool plan = std::is_same_v<Kind, GamePlanAnalysis>;
            const std::string_view name = plan ? "game_plan" : "themes";
            std::vector<std::string> paths;
            if constexpr (plan) {
                for (const char* list : {"doNow", "schedule", "delegate", "defer"})
                    for (const char* member : {"summary", "reason"}) paths.push_back(fmt::format("{}[].{}", list, member));
            } else {
                paths = {"clusters[].theme", "clusters[].narrative", "clusters[].items[].summary"};
            }
            auto walked = translator.translate_json_paths(core::record::to_json(kind), paths, target, config);
            if (!walked) {
                core::log::warn(kTarget, "[Translation] {} walk failed: {} — keeping original", name,
                                walked.error().message);
                return;
            }
            // If the translated JSON no longer reads back as Kind, the untranslated analysis
            // stays, without a log line.
            if (auto back = core::record::from_json<Kind>(*walked)) kind = std::move(*back);
        },
        analysis.kind);
}

// Translation runs only when the layer is enabled, the shell language's base is not English, a
// model is configured and a translator exists; otherwise the text stays as generated. With no
// structured analysis, only the greeting (the legacy paragraph) is translated.
void translate_briefing(const database::sql::Pool& pool, std::string& greeting,
                        std::optional<BriefingAnalysis>& analysis) {
    const auto target = shell::current_language();
    if (!UserPreferencesRepository::get_translation_layer_enabled(pool)) return;
    if (same_base_language(target, "en")) return;
    auto settings = find_llm_config(pool);
    // A failed read of the configuration and an absent configuration both skip translation.
    if (!settings || !*settings) return;
    const auto translator = current_translator();
    if (!translator) return;
    if (analysis) {
        translate_analysis(greeting, *analysis, *translator, target, **settings);
        return;
    }
    core::log::info(kTarget, "[Translation] briefing legacy text walk engaged, target_lang={}", target);
    if (auto translated = translator->translate_text(greeting, target, **settings))
        greeting = std::move(*translated);
    else
        core::log::warn(kTarget, "[Translation] legacy briefing translation failed: {} — keeping original",
                        translated.error().message);
}

}  // namespace

// Dates are compared as strings, so due dates, today and cutoff must share one fixed-width form.
// Items due before today are overdue, those due today go to due_today, and future-dated ones go
// into no list. Every undated item goes to no_due_date, and also to stale when its creation date
// is on or before cutoff.
BriefingLists sort_open_items(const std::vector<ActionItem>& items, std::string_view today, std::string_view cutoff) {
    BriefingLists lists;
    for (const auto& item : items) {
        if (item.due_date) {
            if (*item.due_date < today) lists.overdue.push_back(item.id);
            else if (*item.due_date == today) lists.due_today.push_back(item.id);
            continue;
        }
        lists.no_due_date.push_back(item.id);
        // Only the first ten characters of created_at are checked. A shorter value or one that is
        // not a calendar date never counts as stale.
        const std::string_view created = std::string_view(item.created_at).substr(0, 10);
        if (created.size() == 10 && is_calendar_date(created) && created <= cutoff) lists.stale.push_back(item.id);
    }
    return lists;
}

// Fills up to limit ids in four passes, each id taken at most once through seen. The passes are:
// overdue then due today up to quota + 2; undated items by priority; stale items up to quota; then
// any item by priority until limit.
std::vector<std::string> select_top_priority_ids(const std::vector<ActionItem>& items, const BriefingLists& lists,
                                                 std::size_t limit) {
    const std::size_t quota = limit / 3;
    const std::size_t first_cap = quota + 2;
    std::vector<std::string> chosen;
    std::set<std::string> seen;
    const auto take = [&](const std::string& id) {
        if (seen.insert(id).second) chosen.push_back(id);
    };
    // The cap is shared by both lists, so 8 overdue items leave no room for due-today items in
    // this pass.
    for (const auto* list : {&lists.overdue, &lists.due_today}) {
        for (const auto& id : *list) {
            if (chosen.size() >= first_cap) break;
            take(id);
        }
    }
    // counter restarts for each level, so the quota holds per level. With quota 6, 3 high and 10
    // medium undated items take 3 high and then 6 medium. The pass ends as soon as one level
    // reaches the quota.
    for (const auto level : kLevels) {
        std::size_t counter = 0;
        bool stop = false;
        for (const auto& id : lists.no_due_date) {
            if (counter >= quota) { stop = true; break; }
            if (seen.contains(id)) continue;
            const auto* item = find_item(items, id);
            if (item && item->priority == level) {
                take(id);
                ++counter;
            }
        }
        if (stop || counter >= quota) break;
    }
    for (const auto& id : lists.stale) {
        // Recounted on every step and includes stale ids already taken by the undated pass. Taking
        // an id already seen adds nothing, and the loop moves on.
        const auto stale_taken = std::ranges::count_if(chosen, [&](const auto& c) { return contains(lists.stale, c); });
        if (chosen.size() >= limit || static_cast<std::size_t>(stale_taken) >= quota) break;
        take(id);
    }
    // Fills any remaining room from all items in their given order, high before medium before low.
    // The caps of the earlier passes no longer apply.
    for (const auto level : kLevels) {
        for (const auto& item : items) {
            if (chosen.size() >= limit) break;
            if (item.priority == level) take(item.id);
        }
    }
    return chosen;
}

// Example: "  ```json\n{...}\n```  " becomes "{...}". At most one leading and one trailing fence
// are removed; text with neither is only trimmed.
std::string strip_code_fences(std::string_view reply) {
    auto text = std::string_view(reply);
    const auto trim = [](std::string_view t) {
        const auto first = t.find_first_not_of(" \t\r\n\f\v");
        if (first == std::string_view::npos) return std::string_view();
        return t.substr(first, t.find_last_not_of(" \t\r\n\f\v") - first + 1);
    };
    text = trim(text);
    if (text.starts_with("```json")) text.remove_prefix(7);
    else if (text.starts_with("```")) text.remove_prefix(3);
    if (text.ends_with("```")) text.remove_suffix(3);
    return std::string(trim(text));
}

// The greeting must be non-empty. Entries outside valid_ids are dropped from all four lists, and a
// plan whose lists all end up empty is still accepted, unlike themes.
core::Result<ParsedAnalysis> parse_game_plan(std::string_view reply, const std::set<std::string>& valid_ids) {
    auto raw = core::record::from_text<records::RawGamePlanResponse>(strip_code_fences(reply));
    if (!raw) return core::fail(parse_error(raw.error()));
    if (raw->greeting.empty()) return core::fail(core::Error("Empty greeting"));
    GamePlanAnalysis plan{to_plan_items(raw->do_now, valid_ids), to_plan_items(raw->schedule, valid_ids),
                          to_plan_items(raw->delegate, valid_ids), to_plan_items(raw->defer, valid_ids)};
    return ParsedAnalysis{std::move(raw->greeting), BriefingAnalysis{std::move(plan)}};
}

core::Result<ParsedAnalysis> parse_analysis(std::string_view mode, std::string_view reply,
                                            const std::set<std::string>& valid_ids) {
    // Any mode other than "themes" is parsed as a game plan.
    if (mode != "themes") return parse_game_plan(reply, valid_ids);
    auto raw = core::record::from_text<records::RawThemesResponse>(strip_code_fences(reply));
    if (!raw) return core::fail(parse_error(raw.error()));
    if (raw->greeting.empty()) return core::fail(core::Error("Empty greeting"));
    ThemesAnalysis themes;
    for (auto& cluster : raw->clusters) {
        records::ThemeCluster kept{std::move(cluster.theme), std::move(cluster.narrative), {}};
        for (auto& item : cluster.items)
            if (valid_ids.contains(item.id)) kept.items.push_back({std::move(item.id), std::move(item.summary)});
        // Clusters left with no valid items are dropped. If none remain, the reply is rejected,
        // which sends generate_daily_briefing to its legacy fallback.
        if (!kept.items.empty()) themes.clusters.push_back(std::move(kept));
    }
    if (themes.clusters.empty()) return core::fail(core::Error("No valid clusters after ID validation"));
    return ParsedAnalysis{std::move(raw->greeting), BriefingAnalysis{std::move(themes)}};
}

// Three outcomes: an error from the configuration lookup or from generation, an empty optional
// when no model is configured, or the model's reply.
core::Result<std::optional<std::string>> call_llm(const database::sql::Pool& pool, std::string_view system,
                                                  std::string_view user) {
    auto config = VEL_TRY(find_llm_config(pool));
    if (!config) return std::optional<std::string>();
    return std::optional<std::string>(VEL_TRY(generate(*config, system, user)));
}

// Returns an empty optional when there are no open items, when mode is "stale", or when no model
// is configured. Database and generation errors propagate. A reply that fails to parse is not an
// error: it triggers a legacy request whose paragraph becomes the greeting, with no analysis.
core::Result<std::optional<records::DailyBriefing>> generate_daily_briefing(const database::sql::Pool& pool,
                                                                            std::string_view mode) {
    using Answer = std::optional<records::DailyBriefing>;
    auto items = ActionItemRepository::list_open(pool);
    if (!items) return core::fail(core::Error(fmt::format("Failed to get open items: {}", items.error().text())));
    if (items->empty()) return Answer();
    const auto now = wall_now();
    // today is the local date of now, and cutoff is the local date kStaleDays earlier.
    const auto lists = sort_open_items(*items, local_moment(now).date, local_date_days_before(now, kStaleDays));
    const auto top = select_top_priority_ids(*items, lists, kTopPriorityLimit);
    // Limits both the title lookups below and the ids accepted from the model's reply.
    const std::set<std::string> valid(top.begin(), top.end());
    std::map<std::string, std::string> lines;
    for (const auto& item : *items) {
        if (!valid.contains(item.id)) continue;
        // One title query per chosen item; items without a meeting row are labelled "standalone".
        const auto title = VEL_TRY(meeting_title(pool, item.meeting_id, "standalone"));
        lines[item.id] = item_line(item, title);
    }
    const auto prompt = user_prompt(top, lists, lines);
    // "stale" returns after the prompt is built but before any model call, so it never yields a
    // briefing. run_startup_daily_briefing turns that mode into game_plan before calling.
    if (mode == "stale") return Answer();
    const std::string run_mode = mode == "themes" ? "themes" : "game_plan";
    const auto reply = VEL_TRY(call_llm(
        pool, system_prompt(run_mode == "themes" ? SystemPrompt::Themes : SystemPrompt::GamePlan), prompt));
    if (!reply) return Answer();

    records::DailyBriefing briefing;
    briefing.mode = run_mode;
    if (auto parsed = parse_analysis(run_mode, *reply, valid)) {
        briefing.greeting = std::move(parsed->greeting);
        briefing.analysis = std::move(parsed->analysis);
    } else {
        core::log::warn(kTarget, "Failed to parse {} briefing JSON ({}), falling back to legacy", run_mode,
                        parsed.error().message);
        // Reuses the same user prompt with the legacy system prompt. analysis stays empty, so
        // translation takes its greeting-only path.
        auto paragraph = VEL_TRY(call_llm(pool, system_prompt(SystemPrompt::Legacy), prompt));
        if (!paragraph) return Answer();
        briefing.greeting = std::move(*paragraph);
    }
    translate_briefing(pool, briefing.greeting, briefing.analysis);
    // Holds the overdue, due-today and stale lists of all open items, not just the chosen ones,
    // plus an empty fourth list.
    briefing.sections = {lists.overdue, lists.due_today, lists.stale, {}};
    briefing.generated_at = database::DateTimeUtc::from_time_point(now).to_sql_text();
    return Answer(std::move(briefing));
}

// Lists every open item rather than a chosen subset, and uses "Unknown meeting" when no title is
// found. Returns an empty optional when there are no items or no model.
core::Result<std::optional<std::string>> generate_briefing(const database::sql::Pool& pool) {
    auto items = ActionItemRepository::list_open(pool);
    if (!items) return core::fail(core::Error(fmt::format("Failed to get open items: {}", items.error().text())));
    if (items->empty()) return std::optional<std::string>();
    std::string lines;
    for (const auto& item : *items) {
        const auto title = VEL_TRY(meeting_title(pool, item.meeting_id, "Unknown meeting"));
        const std::string_view tag = item.priority == "high" ? " [HIGH PRIORITY]"
                                     : item.priority == "low" ? " [LOW PRIORITY]"
                                                              : "";
        if (!lines.empty()) lines += "\n";
        lines += fmt::format("- {}{} (from: {})", item.text, tag, title);
    }
    const auto prompt =
        fmt::format("Here are the open action items:\n\n{}\n\nGenerate a brief morning summary.", lines);
    return call_llm(pool, system_prompt(SystemPrompt::Legacy), prompt);
}

namespace {

// 20 hours: a stored stamp younger than this skips the startup briefing.
constexpr std::int64_t kCooldownSeconds = 72000;

// Seconds since the stored stamp, or nothing when there is no readable one.
std::optional<std::int64_t> seconds_since_last_briefing(const database::sql::Pool& pool, WallTime now) {
    auto stored = UserPreferencesRepository::get(pool, kLastBriefingKey);
    if (!stored || !*stored) return std::nullopt;
    auto stamp = database::DateTimeUtc::parse(**stored);
    if (!stamp) return std::nullopt;
    // Negative when the stamp lies after now, which still counts as inside the cooldown.
    return std::chrono::duration_cast<std::chrono::seconds>(now - stamp->time_point()).count();
}

// The notification is inserted before unread notifications are counted, so the count sent with
// "notification-stored" includes it. Failures here only log or return and leave the stored
// timestamp in place.
void store_and_announce(framework::App& app, const database::sql::Pool& pool, const records::DailyBriefing& briefing) {
    database::repositories::NewNotification row{.id = core::new_uuid_v4(),
                                                 .title = "Daily Briefing",
                                                 .body = briefing.greeting,
                                                 .category = "briefing",
                                                 .priority = "normal",
                                                 .action_url = "/action-items?briefing=restore",
                                                 .metadata = core::record::to_text(briefing)};
    if (auto inserted = database::repositories::NotificationRepository::insert(pool, row); !inserted) {
        core::log::warn(kTarget, "Failed to store briefing notification: {}", inserted.error().text());
        return;
    }
    auto unread = database::repositories::NotificationRepository::count_unread(pool);
    // When counting fails, the notification stays stored but no event is sent.
    if (!unread) return;
    core::Json payload = core::Json::object();
    payload["unread_count"] = *unread;
    (void)app.events().emit("notification-stored", std::move(payload));
}

}  // namespace

// The timestamp is written only after a briefing was produced, so a run that fails or produces
// nothing leaves the cooldown unchanged and the next start tries again.
void run_startup_daily_briefing(framework::App& app, const database::sql::Pool& pool) {
    if (cloud_route_active()) {
        core::log::info(kTarget, "Cloud route active, skipping on-device daily briefing");
        return;
    }
    auto open = ActionItemRepository::count_open(pool);
    if (!open) {
        core::log::warn(kTarget, "Failed to check open action items count: {}", open.error().text());
        return;
    }
    if (*open == 0) {
        core::log::info(kTarget, "No open action items, skipping daily briefing");
        return;
    }
    // No stored stamp, or one that does not parse, means no cooldown.
    if (const auto elapsed = seconds_since_last_briefing(pool, wall_now()); elapsed && *elapsed < kCooldownSeconds) {
        core::log::info(kTarget, "Briefing cooldown active ({} hours since last), skipping", *elapsed / 3600);
        return;
    }
    auto stored_mode = UserPreferencesRepository::get(pool, "briefing_mode");
    // Defaults to game_plan when the preference is unset or cannot be read.
    std::string mode = stored_mode && *stored_mode ? **stored_mode : std::string("game_plan");
    // Stale mode never produces a briefing in generate_daily_briefing, so it runs as game_plan
    // here.
    if (mode == "stale") mode = "game_plan";
    core::log::info(kTarget, "Generating daily briefing (mode={}) for {} open action items", mode, *open);
    auto briefing = generate_daily_briefing(pool, mode);
    if (!briefing) {
        core::log::warn(kTarget, "Failed to generate daily briefing: {}", briefing.error().message);
        return;
    }
    if (!*briefing) {
        core::log::info(kTarget, "No briefing generated (no items or LLM unavailable)");
        return;
    }
    // Stamped before the notification and event, so a failed emit still starts the cooldown.
    const auto stamp = database::DateTimeUtc::from_time_point(wall_now()).to_sql_text();
    if (auto set = UserPreferencesRepository::set(pool, kLastBriefingKey, stamp); !set)
        core::log::warn(kTarget, "Failed to store briefing timestamp: {}", set.error().text());
    store_and_announce(app, pool, **briefing);
    // Sent after the notification, carrying the whole briefing record.
    if (auto sent = app.events().emit(kBriefingReadyEvent, **briefing); !sent) {
        core::log::error(kTarget, "Failed to emit briefing event: {}", sent.error().message);
        return;
    }
    core::log::info(kTarget, "Daily briefing emitted to frontend");
}

}  // namespace velmaris::action_items

// The daily briefing: the open items sorted into id lists, the items that
// matter most written into a sectioned prompt, the model's game plan or
// themes kept to the ids that were sent (a short paragraph when the reply
// cannot be used), translated when the translation layer is on; the plain
// morning summary; and the start-up briefing, once per 20 hours, stored as a
// notification row and sent to the page.
//
// Log target app_lib::action_items::briefing.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "database/repositories/action_item.hpp"
#include "database/sql/pool.hpp"
#include "framework/app.hpp"
#include "records/briefing_records.hpp"

namespace velmaris::action_items {

inline constexpr std::string_view kBriefingReadyEvent = "daily-briefing-ready";
inline constexpr std::string_view kLastBriefingKey = "action_items_last_briefing";

struct BriefingLists {
    std::vector<std::string> overdue;
    std::vector<std::string> due_today;
    std::vector<std::string> no_due_date;
    std::vector<std::string> stale;
};

// Sorts the open items (in list order) against today's and the cut-off date.
BriefingLists sort_open_items(const std::vector<database::repositories::ActionItem>& items, std::string_view today,
                              std::string_view cutoff);

std::vector<std::string> select_top_priority_ids(const std::vector<database::repositories::ActionItem>& items,
                                                 const BriefingLists& lists, std::size_t limit);

std::string strip_code_fences(std::string_view reply);

struct ParsedAnalysis {
    std::string greeting;
    records::BriefingAnalysis analysis;
};
core::Result<ParsedAnalysis> parse_analysis(std::string_view mode, std::string_view reply,
                                            const std::set<std::string>& valid_ids);
core::Result<ParsedAnalysis> parse_game_plan(std::string_view reply, const std::set<std::string>& valid_ids);

// The reply; nothing without provider settings or without a needed key.
core::Result<std::optional<std::string>> call_llm(const database::sql::Pool& pool, std::string_view system,
                                                  std::string_view user);

// A briefing; nothing with no open items, the mode "stale" or no usable model.
core::Result<std::optional<records::DailyBriefing>> generate_daily_briefing(const database::sql::Pool& pool,
                                                                            std::string_view mode);
// The plain-text morning summary of every open item.
core::Result<std::optional<std::string>> generate_briefing(const database::sql::Pool& pool);

// The start-up run (after the shell's delay): cloud route, open items,
// cooldown, build, stamp, notification row, events.
void run_startup_daily_briefing(framework::App& app, const database::sql::Pool& pool);

}  // namespace velmaris::action_items

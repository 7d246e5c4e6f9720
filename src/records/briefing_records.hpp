// The replies a language model gives for the daily briefing and for the
// action-item extraction, and the processed analysis the briefing keeps.
//
// Raw replies are read from the model's text and need little (identifiers,
// the greeting, the themes' cluster list); the processed records are read
// back after translation and need every list and every text but the
// summaries. No field turns a number into text.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/record.hpp"
#include "core/record_tagged.hpp"

namespace velmaris::records {

struct RawGamePlanItem {
    std::string id;
    std::string summary;
    std::string reason;
};

struct RawGamePlanResponse {
    std::string greeting;
    std::vector<RawGamePlanItem> do_now;
    std::vector<RawGamePlanItem> schedule;
    std::vector<RawGamePlanItem> delegate;
    std::vector<RawGamePlanItem> defer;
};

struct RawThemeClusterItem {
    std::string id;
    std::string summary;
};

struct RawThemeCluster {
    std::string theme;
    std::string narrative;
    std::vector<RawThemeClusterItem> items;
};

struct RawThemesResponse {
    std::string greeting;
    std::vector<RawThemeCluster> clusters;
};

struct GamePlanItem {
    std::string id;
    std::string summary;
    std::string reason;
};

// Written with the keys doNow, schedule, delegate, defer.
struct GamePlanAnalysis {
    std::vector<GamePlanItem> do_now;
    std::vector<GamePlanItem> schedule;
    std::vector<GamePlanItem> delegate;
    std::vector<GamePlanItem> defer;
};

struct ThemeClusterItem {
    std::string id;
    std::string summary;
};

struct ThemeCluster {
    std::string theme;
    std::string narrative;
    std::vector<ThemeClusterItem> items;
};

struct ThemesAnalysis {
    std::vector<ThemeCluster> clusters;
};

// One element of the extraction reply (a JSON array of these). The priority
// is not checked here.
struct ActionItemExtracted {
    std::string text;
    std::string priority;
};

// The briefing's analysis: {"type":"game_plan",…GamePlanAnalysis members} or
// {"type":"themes","clusters":[…]}.
struct BriefingAnalysis {
    std::variant<GamePlanAnalysis, ThemesAnalysis> kind;
};

// The id lists of a daily briefing.
struct BriefingSections {
    std::vector<std::string> overdue_ids;
    std::vector<std::string> due_today_ids;
    std::vector<std::string> stale_ids;
    std::vector<std::string> top_priority_ids;
};

// The daily briefing as the page receives it; `analysis` is written as null
// when absent.
struct DailyBriefing {
    std::string mode;  // "game_plan" or "themes"
    std::string greeting;
    BriefingSections sections;
    std::optional<BriefingAnalysis> analysis;
    std::string generated_at;  // RFC 3339, "+00:00"
};

}  // namespace velmaris::records

VEL_DESCRIBE_RECORD(velmaris::records::RawGamePlanItem, "RawGamePlanItem", required("id", &S::id),
                    defaulted("summary", &S::summary), defaulted("reason", &S::reason));
VEL_DESCRIBE_RECORD(velmaris::records::RawGamePlanResponse, "RawGamePlanResponse", required("greeting", &S::greeting),
                    defaulted("do_now", &S::do_now), defaulted("schedule", &S::schedule),
                    defaulted("delegate", &S::delegate), defaulted("defer", &S::defer));
VEL_DESCRIBE_RECORD(velmaris::records::RawThemeClusterItem, "RawThemeClusterItem", required("id", &S::id),
                    defaulted("summary", &S::summary));
VEL_DESCRIBE_RECORD(velmaris::records::RawThemeCluster, "RawThemeCluster", defaulted("theme", &S::theme),
                    defaulted("narrative", &S::narrative), defaulted("items", &S::items));
VEL_DESCRIBE_RECORD(velmaris::records::RawThemesResponse, "RawThemesResponse", required("greeting", &S::greeting),
                    required("clusters", &S::clusters));
VEL_DESCRIBE_RECORD(velmaris::records::GamePlanItem, "GamePlanItem", required("id", &S::id),
                    defaulted("summary", &S::summary), required("reason", &S::reason));
VEL_DESCRIBE_RECORD(velmaris::records::GamePlanAnalysis, "GamePlanAnalysis", required("doNow", &S::do_now),
                    required("schedule", &S::schedule), required("delegate", &S::delegate),
                    required("defer", &S::defer));
VEL_DESCRIBE_RECORD(velmaris::records::ThemeClusterItem, "ThemeClusterItem", required("id", &S::id),
                    defaulted("summary", &S::summary));
VEL_DESCRIBE_RECORD(velmaris::records::ThemeCluster, "ThemeCluster", required("theme", &S::theme),
                    required("narrative", &S::narrative), required("items", &S::items));
VEL_DESCRIBE_RECORD(velmaris::records::ThemesAnalysis, "ThemesAnalysis", required("clusters", &S::clusters));
VEL_DESCRIBE_RECORD(velmaris::records::ActionItemExtracted, "ActionItemExtracted", required("text", &S::text),
                    required("priority", &S::priority));

template <>
struct velmaris::core::record::DescribeTagged<velmaris::records::BriefingAnalysis> {
    static constexpr std::string_view name = "BriefingAnalysis";
    static constexpr std::string_view tag = "type";
    static constexpr std::array<std::string_view, 2> kinds{"game_plan", "themes"};
    static constexpr auto alternative = &velmaris::records::BriefingAnalysis::kind;
};

VEL_DESCRIBE_RECORD(velmaris::records::BriefingSections, "BriefingSections", required("overdueIds", &S::overdue_ids),
                    required("dueTodayIds", &S::due_today_ids), required("staleIds", &S::stale_ids),
                    required("topPriorityIds", &S::top_priority_ids));
VEL_DESCRIBE_RECORD(velmaris::records::DailyBriefing, "DailyBriefing", required("mode", &S::mode),
                    required("greeting", &S::greeting), required("sections", &S::sections),
                    optional("analysis", &S::analysis), required("generatedAt", &S::generated_at));

/*
 * Matches application names and bundle ids against an ordered pattern table to name a meeting
 * kind, and picks one kind for a group of apps by priority. On this platform the detector's start
 * only logs a warning and keeps no callback.
 */
#include "audio/meeting_detector.hpp"

#include "core/log.hpp"
#include "core/unicode.hpp"

namespace velmaris::audio {
namespace {

struct KindPatterns {
    std::string_view kind;
    std::vector<std::string_view> names;
    std::vector<std::string_view> bundles;
};

// In order: the first row that matches wins.
const std::vector<KindPatterns>& kinds() {
    // Bundle patterns match anywhere in the lowercased bundle id. Name patterns go through
    // name_matches.
    static const std::vector<KindPatterns> table{
        {"zoom", {"zoom.us", "zoom"}, {"us.zoom"}},
        {"teams", {"microsoft teams", "teams"}, {"com.microsoft.teams"}},
        {"whatsapp", {"whatsapp"}, {"net.whatsapp"}},
        {"lark", {"lark", "feishu"}, {"com.larksuite", "com.bytedance.lark"}},
        {"facetime", {"facetime"}, {"com.apple.facetime"}},
        {"webex", {"webex", "cisco webex"}, {"com.webex", "com.cisco.webex"}},
        {"discord", {"discord"}, {"com.hnc.discord"}},
        {"slack_huddle", {"slack"}, {"com.tinyspeck.slackmacgap"}},
        {"browser_meeting",
         {"google chrome", "chrome", "safari", "arc", "microsoft edge", "brave browser", "brave", "firefox"},
         {"com.google.chrome", "com.apple.safari", "company.thebrowser.browser", "com.microsoft.edgemac",
          "com.brave.browser", "org.mozilla.firefox"}},
    };
    return table;
}

// Short patterns ("zoom", "arc") would match inside unrelated names.
bool name_matches(std::string_view name, std::string_view pattern) {
    // Example: "zoom" (4 chars) matches only the name "zoom", not "zoomit". "slack" (5 chars) also
    // matches "slack helper".
    return pattern.size() < 5 ? name == pattern : name.find(pattern) != std::string_view::npos;
}

int priority(std::string_view kind) {
    if (kind == "unknown") return 2;
    // A lower number wins: a call app gets 0, a browser 1, unknown 2.
    return kind == "browser_meeting" ? 1 : 0;
}

}  // namespace

MeetingDetector MeetingDetector::start(MicUsageCallback callback) {
    core::log::warn("app_lib::audio::meeting_detector", "Meeting detection (mic-usage monitoring) is only supported on macOS");
    // Dropping the callback means no report is ever delivered from this detector.
    callback = nullptr;
    return MeetingDetector{};
}

std::string classify_meeting_app(std::string_view name, const std::optional<std::string>& bundle_id) {
    const auto lower_name = core::unicode::to_lower(name);
    const auto lower_bundle = bundle_id ? std::optional(core::unicode::to_lower(*bundle_id)) : std::nullopt;
    for (const auto& row : kinds()) {
        // Within a row, bundle ids are checked before names. Rows are still tried in order, so a
        // name match in an earlier row beats a bundle match in a later one.
        if (lower_bundle)
            for (auto pattern : row.bundles)
                if (lower_bundle->find(pattern) != std::string::npos) return std::string(row.kind);
        for (auto pattern : row.names)
            if (name_matches(lower_name, pattern)) return std::string(row.kind);
    }
    return "unknown";
}

std::string pick_meeting_kind(const std::vector<DetectedApp>& apps) {
    std::string best = "unknown";
    for (const auto& app : apps) {
        auto kind = classify_meeting_app(app.name, app.bundle_id);
        // The comparison is strict, so among equal priorities the first app's kind is kept.
        // Example: ["Google Chrome", "zoom.us"] gives browser_meeting, then zoom, whose 0 beats 1.
        // An empty list stays "unknown".
        if (priority(kind) < priority(best)) best = std::move(kind);
    }
    return best;
}

}  // namespace velmaris::audio

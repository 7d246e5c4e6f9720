// Who uses the microphone, and what kind of meeting that suggests. This
// platform offers no way to see which application holds the microphone, so
// the detector only says so when started and never reports anything; the
// classification of applications into meeting kinds is kept for reports.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace velmaris::audio {

struct DetectedApp {
    std::string name;
    std::optional<std::string> bundle_id;  // left out of the JSON when absent
};

struct MicUsageEvent {
    enum class Kind { InUse, Released };
    Kind kind = Kind::Released;
    std::vector<DetectedApp> apps;  // InUse
};

using MicUsageCallback = std::function<void(const MicUsageEvent&)>;

class MeetingDetector {
public:
    // Never fails; on this platform the callback is released unused.
    static MeetingDetector start(MicUsageCallback callback);
};

// "zoom", "teams", …, "browser_meeting", or "unknown".
std::string classify_meeting_app(std::string_view name, const std::optional<std::string>& bundle_id);
// A call application beats a browser, which beats an unknown one; ties go to the first.
std::string pick_meeting_kind(const std::vector<DetectedApp>& apps);

}  // namespace velmaris::audio

VEL_DESCRIBE_RECORD(velmaris::audio::DetectedApp, "DetectedApp", required("name", &S::name),
                    optional_omitted("bundle_id", &S::bundle_id));

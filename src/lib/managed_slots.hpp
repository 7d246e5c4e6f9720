// The two slots that the start places, empty, in managed state before the
// setup hook runs, so that every command and task that asks for them finds
// them. Their contents belong to the notification subsystem and to the
// system-audio detection; the shell only places the slots and, at start,
// moves a new notification manager into the first.
//
// Each slot carries its own lock, held only while the handle inside is
// copied or replaced.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

namespace velmaris::notifications {
class NotificationManager;
}
namespace velmaris::audio {
class SystemAudioDetector;
}

namespace velmaris::shell {

struct NotificationManagerSlot {
    mutable std::shared_mutex lock;
    std::shared_ptr<notifications::NotificationManager> manager;  // empty until the start-up fills it
};

struct SystemAudioDetectorSlot {
    mutable std::mutex lock;
    std::shared_ptr<audio::SystemAudioDetector> detector;  // set while system-audio monitoring runs
};

}  // namespace velmaris::shell

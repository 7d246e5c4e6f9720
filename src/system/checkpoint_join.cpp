/*
 * Keeps one process-wide checkpoint join in a static slot guarded by a mutex; installing swaps the
 * new one in and returns the old one for ScopedCheckpointJoin to restore.
 */
#include "system/checkpoint_join.hpp"

#include <mutex>

namespace velmaris::system {
namespace {
std::mutex& join_mutex() {
    static std::mutex mutex;
    return mutex;
}
CheckpointJoin& join_slot() {
    static CheckpointJoin join;
    return join;
}
}  // namespace

CheckpointJoin install_checkpoint_join(CheckpointJoin join) {
    std::lock_guard lock(join_mutex());
    // The swap under the lock makes replace-and-return a single step, so concurrent installers
    // never lose a previous value.
    std::swap(join_slot(), join);
    return join;
}

CheckpointJoin checkpoint_join() {
    std::lock_guard lock(join_mutex());
    return join_slot();
}

}  // namespace velmaris::system

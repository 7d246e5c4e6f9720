#include "telemetry/storage.hpp"

#include "telemetry/file_paths.hpp"

namespace velmaris::telemetry {
namespace {

FilePathSlot& queue_slot() {
    static FilePathSlot slot(kQueueFileName);
    return slot;
}

}  // namespace

void telemetry_queue_path(const std::filesystem::path& app_data_dir) { queue_slot().set_folder(app_data_dir); }

std::filesystem::path queue_file_path() { return queue_slot().resolve(); }

}  // namespace velmaris::telemetry

// Where the telemetry event queue `telemetry-queue.json` lives (beside the
// settings file). The queue's own format, loading and store belong to the
// telemetry queue module.
#pragma once

#include <filesystem>

namespace velmaris::telemetry {

// Start-up: the queue file is `telemetry-queue.json` in the application-data
// folder. The first call wins; later ones are dropped.
void telemetry_queue_path(const std::filesystem::path& app_data_dir);

// The set path, or the fallback of file_paths.hpp before start-up set it.
std::filesystem::path queue_file_path();

}  // namespace velmaris::telemetry

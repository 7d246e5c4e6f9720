// What the page learns about the machine and the program's load, from
// Linux's own sources: uname and /etc/os-release (the system), /proc/cpuinfo
// and sysinfo (processors and memory), /proc/<pid>/stat and /proc/stat
// (process times and resident memory), statvfs (free disk space).
//
// The figures are made by pure functions over the texts read, so every rule
// (rounding, which processes count) is checked without a particular machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"
#include "core/result.hpp"
#include "framework/command_registry.hpp"

namespace velmaris::shell {

struct SystemDiagnostics {
    std::optional<std::string> os_name;
    std::optional<std::string> os_version;
    std::string arch;
    std::string cpu_brand;
    std::uint64_t cpu_cores = 0;
    std::uint64_t total_ram_mb = 0;
};

struct ProcessStats {
    float app_cpu_pct = 0;
    std::uint64_t app_rss_mb = 0;
    float children_cpu_pct = 0;
    std::uint64_t children_rss_mb = 0;
};

// One process of a /proc walk.
struct ProcessSample {
    int pid = 0;
    int parent = 0;
    std::uint64_t cpu_ticks = 0;  // user + system time, in clock ticks
    std::uint64_t rss_bytes = 0;
};

// The brand of the first processor and the number of processors.
struct CpuList {
    std::string brand;
    std::uint64_t count = 0;
};
CpuList parse_cpuinfo(std::string_view text);

// A /proc/<pid>/stat line (the name in parentheses may hold blanks and
// parentheses); nothing when it does not read.
std::optional<ProcessSample> parse_process_stat(std::string_view line, std::uint64_t page_size);

// The sum of the times of the "cpu" line of /proc/stat, in clock ticks.
std::optional<std::uint64_t> parse_system_ticks(std::string_view text);

// The figures from two walks: CPU over the interval in percent of one
// processor; memory from the second walk, each process rounded down to MiB
// before it is added. Only direct children of `self` count, and only those
// present in both walks.
ProcessStats process_stats(int self, const std::vector<ProcessSample>& before, const std::vector<ProcessSample>& after,
                           std::uint64_t system_ticks, std::uint64_t processors);

// "PRETTY_NAME" of an os-release text, unquoted.
std::optional<std::string> os_release_pretty_name(std::string_view text);

SystemDiagnostics system_diagnostics();
// Waits `interval` between the two walks.
ProcessStats sample_process_stats(std::chrono::milliseconds interval);
// Free bytes of the file system that holds `folder` (or would, once made).
core::Result<std::uint64_t> available_disk_space(const std::filesystem::path& folder);

core::Status attach_platform_commands(framework::CommandRegistry& registry);

}  // namespace velmaris::shell

VEL_DESCRIBE_RECORD(velmaris::shell::SystemDiagnostics, "SystemDiagnostics", optional("os_name", &S::os_name),
                    optional("os_version", &S::os_version), required("arch", &S::arch),
                    required("cpu_brand", &S::cpu_brand), required("cpu_cores", &S::cpu_cores),
                    required("total_ram_mb", &S::total_ram_mb));
VEL_DESCRIBE_RECORD(velmaris::shell::ProcessStats, "ProcessStats", required("app_cpu_pct", &S::app_cpu_pct),
                    required("app_rss_mb", &S::app_rss_mb), required("children_cpu_pct", &S::children_cpu_pct),
                    required("children_rss_mb", &S::children_rss_mb));

/*
 * Gathers machine and load figures on Linux and offers them as four commands. Text read from
 * /proc, /etc/os-release and the output of system calls goes into pure parsers, whose results are
 * folded into SystemDiagnostics or ProcessStats. sample_process_stats takes two snapshots of /proc
 * with a sleep between them. It hands both snapshots, with the elapsed system ticks, to
 * process_stats. attach_platform_commands registers the command bodies, which wrap these functions
 * for the registry.
 */
#include "lib/platform_info.hpp"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/log.hpp"
#include "core/unicode.hpp"
#include "framework/app.hpp"

namespace velmaris::shell {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kTarget = "app_lib";

// Reads the whole file as bytes. A file that cannot be opened, such as the stat file of a process
// that has just ended, yields an empty string rather than an error, and the parsers treat that as
// no data.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Accepts only a whole string of decimal digits. A sign, blanks, trailing text, an empty string or
// a value above the uint64 range all give nullopt. For example "42" gives 42 and "42a" gives
// nullopt.
std::optional<std::uint64_t> to_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits only the first line, on spaces and tabs, and stops at the first newline; runs of blanks
// make no empty words. Example: "cpu  10 20\ncpu0 1" gives {"cpu","10","20"}, which lets
// parse_system_ticks read just the aggregate line.
std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const auto start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\n') break;
    }
    return words;
}

// Reports the architecture the program was compiled for, not the one the kernel reports; any other
// target reads as "unknown".
constexpr std::string_view build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#else
    return "unknown";
#endif
}

// Parses the stat file of every numeric /proc entry and skips those that fail to parse. An error
// from the directory iterator ends the walk early, keeping what was gathered so far.
std::vector<ProcessSample> walk_processes(std::uint64_t page_size) {
    std::vector<ProcessSample> samples;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        // Non-numeric entries such as "self" or "cpuinfo" are not processes.
        if (!to_number(name)) continue;
        const auto line = read_file(it->path() / "stat");  // gone processes read as empty
        if (auto sample = parse_process_stat(line, page_size)) samples.push_back(*sample);
    }
    return samples;
}

}  // namespace

// Counts every "processor" line and keeps the "model name" seen while exactly one processor has
// been counted, which is the first processor's block. Lines without a colon, such as blank
// separators, are skipped. An empty text gives a count of 0 and an empty brand.
CpuList parse_cpuinfo(std::string_view text) {
    CpuList list;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(start, end - start);
        // Moving past the newline before any continue keeps the loop from stalling; the last line
        // without a newline leaves start past the end.
        start = end + 1;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const auto key = core::unicode::trim(line.substr(0, colon));
        const auto value = core::unicode::trim(line.substr(colon + 1));
        if (key == "processor") ++list.count;
        else if (key == "model name" && list.count == 1 && list.brand.empty()) list.brand = value;
    }
    return list;
}

// The name lies between the first '(' and the last ')', so the pid comes from the text before the
// first '(' and the fields from after the last ')'. fields[1] is the parent pid, fields[11] and
// fields[12] are user and system ticks, and fields[21] is rss in pages. Example: 250 pages with
// page_size 4096 give 1024000 bytes.
std::optional<ProcessSample> parse_process_stat(std::string_view line, std::uint64_t page_size) {
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    const auto pid = to_number(core::unicode::trim(line.substr(0, open)));
    // Fields after the name, starting with field 3 (state).
    const auto fields = split_blanks(line.substr(close + 1));
    // At least 22 words are needed so that fields[21] exists; a truncated or empty line yields
    // nullopt.
    if (!pid || fields.size() < 22) return std::nullopt;
    const auto parent = to_number(fields[1]);
    const auto user = to_number(fields[11]);
    const auto system = to_number(fields[12]);
    const auto rss_pages = to_number(fields[21]);
    if (!parent || !user || !system || !rss_pages) return std::nullopt;
    return ProcessSample{static_cast<int>(*pid), static_cast<int>(*parent), *user + *system, *rss_pages * page_size};
}

// The first word must be exactly "cpu", the aggregate line rather than "cpu0". Every number after
// it is summed, idle time included, and any non-numeric word makes the result nullopt. Example:
// "cpu 100 0 50 850" gives 1000.
std::optional<std::uint64_t> parse_system_ticks(std::string_view text) {
    const auto words = split_blanks(text);
    if (words.empty() || words[0] != "cpu") return std::nullopt;
    std::uint64_t total = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const auto value = to_number(words[i]);
        if (!value) return std::nullopt;
        total += *value;
    }
    return total;
}

// Each tick delta of a process is taken as a share of the system tick delta and scaled by the
// processor count, so 100 means one full processor. Example: 30 ticks out of 1200 system ticks on
// 4 processors gives 30/1200*100*4 = 10.
ProcessStats process_stats(int self, const std::vector<ProcessSample>& before, const std::vector<ProcessSample>& after,
                           std::uint64_t system_ticks, std::uint64_t processors) {
    std::map<int, std::uint64_t> earlier;
    for (const auto& sample : before) earlier[sample.pid] = sample.cpu_ticks;
    const auto percent = [&](const ProcessSample& sample) -> float {
        const auto found = earlier.find(sample.pid);
        // A process absent from the first walk, a zero system delta, or a tick count that went
        // down (for instance a pid taken over by a new process) gives 0. This avoids a division by
        // zero or an unsigned wrap-around.
        if (found == earlier.end() || system_ticks == 0 || sample.cpu_ticks < found->second) return 0.0F;
        return static_cast<float>(static_cast<double>(sample.cpu_ticks - found->second) /
                                  static_cast<double>(system_ticks) * 100.0 * static_cast<double>(processors));
    };
    ProcessStats stats;
    for (const auto& sample : after) {
        if (sample.pid == self) {
            // Example: 157286400 bytes >> 20 = 150 MiB; anything below 1 MiB counts as 0.
            stats.app_rss_mb = sample.rss_bytes >> 20;
            stats.app_cpu_pct = percent(sample);
        } else if (sample.parent == self && earlier.contains(sample.pid)) {
            stats.children_rss_mb += sample.rss_bytes >> 20;
            stats.children_cpu_pct += percent(sample);
        }
    }
    return stats;
}

// Uses the first line that begins exactly with PRETTY_NAME= and strips one pair of matching single
// or double quotes. Example: PRETTY_NAME="My OS 1.0" gives My OS 1.0. An unquoted or mismatched
// value is returned as written, and no such line gives nullopt.
std::optional<std::string> os_release_pretty_name(std::string_view text) {
    constexpr std::string_view kKey = "PRETTY_NAME=";
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        return std::string(line);
    }
    return std::nullopt;
}

// Each source is optional. A failing uname leaves os_name and os_version unset, and a missing
// cpuinfo gives an empty brand and 0 cores. A failing sysinfo leaves total_ram_mb at 0. The
// version reads like "6.1.0 (My OS 1.0)".
SystemDiagnostics system_diagnostics() {
    SystemDiagnostics diagnostics;
    diagnostics.arch = build_arch();
    if (utsname names{}; uname(&names) == 0) {
        diagnostics.os_name = names.sysname;
        std::string version = names.release;
        if (auto pretty = os_release_pretty_name(read_file("/etc/os-release"))) version += " (" + *pretty + ")";
        diagnostics.os_version = std::move(version);
    }
    const auto cpus = parse_cpuinfo(read_file("/proc/cpuinfo"));
    diagnostics.cpu_brand = cpus.brand;
    diagnostics.cpu_cores = cpus.count;
    if (struct sysinfo info{}; sysinfo(&info) == 0)
        diagnostics.total_ram_mb = (static_cast<std::uint64_t>(info.totalram) * info.mem_unit) >> 20;
    return diagnostics;
}

// Blocks the calling thread for the whole interval. A failed /proc/stat read counts as 0, and a
// total that did not grow makes elapsed 0, which process_stats turns into 0 percent for every
// process.
ProcessStats sample_process_stats(std::chrono::milliseconds interval) {
    const auto page_size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // sysconf answers -1 on failure, so at least 1 processor is assumed.
    const auto processors = static_cast<std::uint64_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const auto system_before = parse_system_ticks(read_file("/proc/stat")).value_or(0);
    const auto before = walk_processes(page_size);
    std::this_thread::sleep_for(interval);
    const auto system_after = parse_system_ticks(read_file("/proc/stat")).value_or(0);
    const auto after = walk_processes(page_size);
    const auto elapsed = system_after > system_before ? system_after - system_before : 0;
    return process_stats(static_cast<int>(getpid()), before, after, elapsed, processors);
}

// Climbs to the nearest existing path and returns f_bfree times f_frsize; for example, 1000 blocks
// of 4096 bytes give 4096000. A relative path fails with the plain message.
core::Result<std::uint64_t> available_disk_space(const std::filesystem::path& folder) {
    // A folder not made yet lives on the file system of its nearest existing parent.
    auto existing = folder;
    std::error_code ec;
    // An error from exists counts as not existing, so the climb goes on; it stops at the root of
    // an absolute path or at an empty path.
    while (!existing.empty() && !fs::exists(existing, ec) && existing.has_relative_path())
        existing = existing.parent_path();
    struct statvfs info{};
    if (!existing.is_absolute() || statvfs(existing.c_str(), &info) != 0)
        return core::fail("Could not determine available disk space");
    return static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
}

namespace {

core::Result<std::string> get_platform(framework::Invocation&) { return std::string("linux"); }

core::Result<SystemDiagnostics> get_system_diagnostics(framework::Invocation&) { return system_diagnostics(); }

// Each call blocks its caller for about 300 ms while the two walks are taken.
core::Result<ProcessStats> get_process_stats(framework::Invocation&) {
    return sample_process_stats(std::chrono::milliseconds(300));
}

core::Result<std::uint64_t> get_available_disk_space(framework::Invocation& inv) {
    // Free space is measured for the file system of the temp folder; having no temp folder gives
    // the same error as a failed statvfs.
    const auto temp = inv.app().paths().temp_dir();
    if (!temp) return core::fail("Could not determine available disk space");
    const auto free = VEL_TRY(available_disk_space(*temp));
    core::log::info(kTarget, "Available disk space: {} bytes ({} MB)", free, free >> 20);
    return free;
}

}  // namespace

// Registration stops at the first failure, and the commands attached before it stay attached.
core::Status attach_platform_commands(framework::CommandRegistry& registry) {
    VEL_TRY_STATUS(registry.attach("get_platform", get_platform));
    VEL_TRY_STATUS(registry.attach("get_system_diagnostics", get_system_diagnostics));
    VEL_TRY_STATUS(registry.attach("get_process_stats", get_process_stats));
    VEL_TRY_STATUS(registry.attach("get_available_disk_space", get_available_disk_space));
    return core::ok();
}

}  // namespace velmaris::shell

/*
 * Assembles the program's Facilities from the headless set, replacing the opener and deep-link
 * entries with XDG ones.
 */
#include "framework/headless/program.hpp"

#include "framework/headless/termination.hpp"
#include "framework/xdg_deep_links.hpp"
#include "framework/xdg_opener.hpp"

namespace velmaris::framework::headless {

core::Result<Facilities> make_program_facilities(const AppConfig& config, const core::Paths& paths,
                                                 HeadlessFacilities* backend) {
    auto stand_ins = make_headless_facilities();
    std::error_code ec;
    // With the error_code overload a failed read leaves executable empty instead of throwing, and
    // setup continues.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    auto facilities = stand_ins.facilities();
    facilities.opener = std::make_shared<XdgOpener>();
    facilities.deep_links = std::make_shared<XdgDeepLinks>(paths, executable, config.product_name);
    VEL_TRY_STATUS(exit_on_termination_signals(stand_ins.run_loop));
    // Reached only when signal setup succeeded; the backend's own opener and deep-link objects are
    // not the ones the Facilities use.
    if (backend) *backend = stand_ins;
    return facilities;
}

}  // namespace velmaris::framework::headless

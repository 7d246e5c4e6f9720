/*
 * Holds the one process-wide console window maker; a single mutex guards installing and reading it
 * from any thread.
 */
#include "framework/console_window.hpp"

#include <mutex>

namespace velmaris::framework {
namespace {
std::mutex& maker_mutex() {
    static std::mutex mutex;
    return mutex;
}
ConsoleWindowMaker& maker_slot() {
    static ConsoleWindowMaker maker;
    return maker;
}
}  // namespace

ConsoleWindowMaker install_console_window_maker(ConsoleWindowMaker maker) {
    std::lock_guard lock(maker_mutex());
    // After the swap `maker` holds the previous maker, which is returned to the caller.
    std::swap(maker_slot(), maker);
    return maker;
}

ConsoleWindowMaker console_window_maker() {
    std::lock_guard lock(maker_mutex());
    return maker_slot();
}

}  // namespace velmaris::framework

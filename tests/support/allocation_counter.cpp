/*
 * Counts heap allocations per thread while at least one AllocationCounter lives on that thread.
 * note_allocation bumps a thread-local tally only while counters_alive is positive; a counter
 * records the tally at construction and count() subtracts that start. Under ASan or TSan the
 * sanitizer's malloc hook calls note_allocation, installed once by the first counter; elsewhere
 * the global operator new and aligned operator new are replaced to call it and forward to malloc
 * or aligned_alloc, and every replaced delete goes to free.
 */
#include "support/allocation_counter.hpp"

#include <cstdlib>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces sanitizers with these macros, Clang through __has_feature; either one selects the
// hook path.
#define VELMARIS_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMARIS_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace {
// Plain thread-locals of this program: reading them never allocates.
thread_local int counters_alive = 0;
thread_local std::size_t allocations = 0;

void note_allocation() {
    // Nested counters on one thread share this tally; each reports from its own starting point.
    if (counters_alive > 0) ++allocations;
}
}  // namespace

#ifdef VELMARIS_SANITIZED_ALLOCATOR
// The sanitizer owns operator new and malloc; it tells its hooks of each allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void on_malloc(const volatile void*, std::size_t) { note_allocation(); }
void on_free(const volatile void*) {}
void install_hooks() {
    static std::once_flag once;
    std::call_once(once, [] { __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free); });
}
}  // namespace
#else
namespace {
void install_hooks() {}
}  // namespace

// The replacements pair malloc with free; the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    note_allocation();
    // A zero-size request is given one byte so a non-null pointer comes back even for new of size
    // zero.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align) {
    note_allocation();
    const auto alignment = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a multiple of the alignment: size 20 with alignment 16
    // rounds to 32, and size 0 becomes one alignment unit.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
#endif

namespace velmaris::testing {

AllocationCounter::AllocationCounter() {
    install_hooks();
    // Taken from the running tally, so allocations counted for earlier or enclosing counters are
    // not included in this one's count.
    start_ = allocations;
    ++counters_alive;
}

AllocationCounter::~AllocationCounter() { --counters_alive; }

std::size_t AllocationCounter::count() const { return allocations - start_; }

}  // namespace velmaris::testing

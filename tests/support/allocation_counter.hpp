// Counts the heap allocations the calling thread makes while a counter lives,
// to show that an audio device callback allocates nothing. Under a sanitizer
// the count comes from its allocator's hooks (every allocation), elsewhere
// from this program's replacement of the global operator new.
//
//     AllocationCounter counter;
//     stream->deliver(block);            // runs the device callback here
//     EXPECT_EQ(counter.count(), 0u);
#pragma once

#include <cstddef>

namespace velmaris::testing {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations on this thread since the counter was made.
    std::size_t count() const;

private:
    std::size_t start_;
};

}  // namespace velmaris::testing

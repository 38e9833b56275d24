#pragma once

#include <cstddef>

namespace test_support
{
// Counts heap allocations made by the calling thread while an instance lives.
// Link allocation_counter into a test binary to replace the global operator new.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    std::size_t count() const;

private:
    std::size_t start;
    bool wasCounting;
};
} // namespace test_support

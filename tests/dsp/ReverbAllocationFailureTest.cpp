// Its own binary: it replaces the global operator new to fail on a chosen allocation.
#include "dsp/SchroederReverb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

namespace
{
// Counts the allocations still allowed before one fails; -1 means never fail. It is thread_local,
// so only allocations on the test's own thread count down.
thread_local int allocationsUntilFailure = -1; // -1: never fail

void* allocate (std::size_t size)
{
    // This is a post-decrement test. A count of N lets N allocations succeed and fails the next
    // one, which leaves the counter at -1. From then on nothing fails until a new count is set.
    if (allocationsUntilFailure >= 0 && allocationsUntilFailure-- == 0)
        return nullptr;
    // malloc(0) may return null, which would look like an injected failure, so a zero-byte request
    // takes one byte.
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

// The throwing forms turn a null from allocate into std::bad_alloc. The nothrow forms below pass
// the null straight through.
void* operator new (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size)
{
    if (void* p = allocate (size))
        return p;
    throw std::bad_alloc();
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size); }
// Every allocation came from malloc, so each delete form must release it with std::free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

TEST (SchroederReverb, AllocationFailureThrowsWithItsMessage)
{
    // Allocation order: the record, then per channel 8 × (comb record, comb buffer), then
    // 4 × (stage record, stage buffer).
    struct Case
    {
        int failingAllocation;
        const char* message;
    };
    // The indices follow the order in the comment. Index 0 is the record, and channel 0 uses 1 to
    // 24: comb pairs at 1 to 16, all-pass pairs at 17 to 24. Channel 1 uses 25 to 48, so 25 is its
    // first comb record and 48 its last all-pass buffer.
    for (const auto& c : { Case { 0, "Schroeder reverb allocation failed!" }, Case { 1, "Comb filter allocation failed!" },
                           Case { 2, "Comb filter buffer allocation failed!" }, Case { 17, "All-pass filter allocation failed!" },
                           Case { 18, "All-pass filter buffer allocation failed!" },
                           Case { 25, "Comb filter allocation failed!" }, Case { 48, "All-pass filter buffer allocation failed!" } })
    {
        testing::internal::CaptureStdout();
        std::string what;
        allocationsUntilFailure = c.failingAllocation;
        try
        {
            createReverb (1.0f, 0.0f, 0.55f, 0.9f);
        }
        catch (const std::runtime_error& e)
        {
            // The counter is reset before e.what() is copied, because assigning to the std::string
            // allocates and could hit the injected failure.
            allocationsUntilFailure = -1;
            what = e.what();
        }
        allocationsUntilFailure = -1;
        EXPECT_EQ (what, c.message) << c.failingAllocation;
        EXPECT_EQ (testing::internal::GetCapturedStdout(), std::string (c.message) + "\n");
    }
    allocationsUntilFailure = 48 + 1; // one past the last allocation: creation succeeds
    EXPECT_NE (createReverb (1.0f, 0.0f, 0.55f, 0.9f), nullptr);
    allocationsUntilFailure = -1;
}

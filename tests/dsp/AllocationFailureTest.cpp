// Its own binary: it replaces the global operator new to fail on a chosen allocation.
#include "dsp/GrowableBuffer.h"
#include "dsp/RateConversionWrapper.h"
#include "dsp/SchroederReverb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
thread_local int allocationsUntilFailure = -1; // -1: never fail

void* allocate (std::size_t size)
{
    if (allocationsUntilFailure >= 0 && allocationsUntilFailure-- == 0)
        return nullptr;
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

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
// Once these are inlined into a new-expression's cleanup, GCC takes the free for a mismatch with
// the operator new above, although both replace the global pair together.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

TEST (SchroederReverb, AllocationFailureThrowsWithItsMessage)
{
    // Allocation order: the record, then per channel 8 × (comb record, comb buffer), then
    // 4 × (stage record, stage buffer).
    struct Case
    {
        int failingAllocation;
        const char* message;
    };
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

TEST (GrowableBuffer, FailedGrowthThrowsAndKeepsTheOldBlock)
{
    GrowableBuffer buffer;
    buffer.resize (64);
    std::fill_n (buffer.as<char>(), 64, 'x');
    void* before = buffer.data();
    allocationsUntilFailure = 0;
    EXPECT_THROW (buffer.resize (1 << 20), std::bad_alloc);
    allocationsUntilFailure = -1;
    EXPECT_EQ (buffer.data(), before);
    EXPECT_EQ (buffer.size(), 64);
    EXPECT_EQ (buffer.as<char>()[63], 'x');
}

TEST (RateConversionWrapper, FailedPreparationKeepsThePreparedRate)
{
    RateConversionWrapper wrapper (48000.0);
    wrapper.prepare (44100.0);
    // Fail each allocation of a preparation for 8000 Hz in turn (converters, rings, buffers).
    int failures = 0;
    for (int failing = 0; failing < 16; ++failing)
    {
        allocationsUntilFailure = failing;
        try
        {
            wrapper.prepare (8000.0);
        }
        catch (const std::bad_alloc&)
        {
        }
        const bool failed = allocationsUntilFailure == -1;
        allocationsUntilFailure = -1;
        if (! failed)
            break;
        ++failures;
        EXPECT_EQ (wrapper.getHostSampleRate(), 44100.0) << failing;

        std::vector<double> in (8192, 0.5), out (8192, -1.0);
        double* inPtr = in.data();
        double* outPtr = out.data();
        testing::internal::CaptureStderr();
        wrapper.process (&inPtr, &outPtr, 8192, [] (double** a, double** b, int n) { std::copy_n (a[0], n, b[0]); });
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "") << failing;
        EXPECT_NEAR (out[8191], 0.5, 1e-3) << failing;
    }
    EXPECT_GE (failures, 4); // both converters, their rings and the grown native buffers
}

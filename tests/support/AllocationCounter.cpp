/*
 * Replaces the global operator new and delete forms of the binary so that allocations pass through
 * allocate or allocateAligned, which bump a thread-local tally while the thread's counting flag is
 * on. AllocationCounter turns the flag on for its lifetime and reports how far the tally has grown
 * since it was built; counters can nest, each restoring the flag it found.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so allocations of other threads (test framework, workers) do not count.
thread_local std::size_t allocations = 0;
// Off until an AllocationCounter on this thread turns it on.
thread_local bool counting = false;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    // A zero-byte request asks malloc for one byte, since operator new must return a distinct
    // pointer and malloc(0) may return null.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
        ++allocations;
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment: 10 bytes at alignment 64
    // round up to 64, and so do 0 bytes.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
#ifdef _WIN32
    // The Windows C runtime has no aligned_alloc; its aligned blocks need their own free.
    if (void* p = _aligned_malloc (rounded, align))
#else
    if (void* p = std::aligned_alloc (align, rounded))
#endif
        return p;
    throw std::bad_alloc();
}

void freeAligned (void* p) noexcept
{
#ifdef _WIN32
    _aligned_free (p);
#else
    std::free (p);
#endif
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// The nothrow forms turn allocate's bad_alloc into nullptr; the failed request has still been
// counted.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
// Aligned blocks go back through freeAligned, matching _aligned_malloc on Windows and
// aligned_alloc elsewhere.
void operator delete (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { freeAligned (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { freeAligned (p); }

namespace test_support
{
// Saving the previous flag lets counters nest: an inner one's destructor leaves counting on for
// the outer, whose count includes the inner's allocations.
AllocationCounter::AllocationCounter() : start (allocations), wasCounting (counting)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
}

std::size_t AllocationCounter::count() const
{
    return allocations - start;
}
} // namespace test_support

#include "dsp/GrowableBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// Large buffers grow by half their size in whole pages, at least one page and at most 4 MiB,
// and end a little short of a page boundary to leave room for the allocator's own header.
constexpr int pageSize = 4096;
constexpr int largestGrowth = 4 * 1024 * 1024;
constexpr int allocatorHeader = 96;
} // namespace

GrowableBuffer::GrowableBuffer (int granularityBytes) : granularity (granularityBytes) {}

GrowableBuffer::~GrowableBuffer()
{
    ::operator delete (block);
}

void GrowableBuffer::resize (int newSize, bool allowShrink)
{
    newSize = std::max (newSize, 0);
    if (newSize > allocated)
        reallocate (newSize);
    else if (allowShrink && newSize < usedSize
             && newSize < std::max (1, std::min (allocated / 2, allocated - 4 * granularity)))
        reallocate (newSize);
    usedSize = newSize;
}

void GrowableBuffer::appendPointer (void* pointer)
{
    const int offset = usedSize;
    resize (usedSize + static_cast<int> (sizeof (void*)));
    std::memcpy (static_cast<char*> (block) + offset, &pointer, sizeof (void*));
}

void GrowableBuffer::reallocate (int newSize)
{
    if (newSize == 0)
    {
        ::operator delete (block);
        block = nullptr;
        allocated = 0;
        return;
    }

    int newAllocation;
    if (granularity >= pageSize)
    {
        const int growth = std::clamp (std::max (newSize / 2, granularity) / pageSize * pageSize, pageSize, largestGrowth);
        newAllocation = (newSize + allocatorHeader + growth) / pageSize * pageSize - allocatorHeader;
    }
    else
    {
        newAllocation = newSize + std::max (newSize / 2, granularity);
    }

    // Throwing here keeps the old block: a too-small buffer must never be kept silently.
    void* newBlock = ::operator new (static_cast<size_t> (newAllocation));
    if (block != nullptr)
        std::memcpy (newBlock, block, static_cast<size_t> (std::min (usedSize, newSize)));
    ::operator delete (block);
    block = newBlock;
    allocated = newAllocation;
}

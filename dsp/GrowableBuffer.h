#pragma once

#include <cstddef>

// A heap block for samples or pointer lists that grows in coarse steps, so repeated
// preparation at similar sizes does not reallocate. Sized on the message thread only.
class GrowableBuffer
{
public:
    explicit GrowableBuffer (int granularity = 4096);
    ~GrowableBuffer();

    GrowableBuffer (const GrowableBuffer&) = delete;
    GrowableBuffer& operator= (const GrowableBuffer&) = delete;

    // Sets the used size in bytes; contents up to the smaller size survive and are not cleared.
    // Throws std::bad_alloc when a needed allocation fails, leaving the old block and size intact.
    void resize (int newSize, bool allowShrink = false);

    // Grows the list by one pointer and stores it at the end.
    void appendPointer (void* pointer);

    void* data() const { return block; }
    int size() const { return usedSize; }
    int allocatedSize() const { return allocated; }

    template <typename T>
    T* as() const
    {
        return static_cast<T*> (block);
    }

private:
    void reallocate (int newSize);

    void* block = nullptr;
    int allocated = 0;
    int usedSize = 0;
    int granularity;
};

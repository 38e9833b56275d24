/*
 * Returns the kernel table for the active instruction level, using the plain x86_64 table for that
 * level and any other.
 */
#include "dsp/BlockKernels.h"

#include "dsp/KernelLevel.h"

namespace dsp
{
const BlockKernels& activeBlockKernels()
{
    switch (kernels::activeLevel())
    {
        case kernels::Level::x86_64_v4: return x86_64_v4::blockKernels;
        case kernels::Level::x86_64_v3: return x86_64_v3::blockKernels;
        case kernels::Level::x86_64: break;
    }
    return x86_64::blockKernels;
}
} // namespace dsp

/*
 * Returns the kernel table compiled for the active instruction level, falling back to the plain
 * x86_64 table.
 */
#include "amp_model/EngineKernels.h"

#include "dsp/KernelLevel.h"

namespace neural
{
const EngineKernels& activeEngineKernels()
{
    switch (kernels::activeLevel())
    {
        case kernels::Level::x86_64_v4: return x86_64_v4::engineKernels;
        case kernels::Level::x86_64_v3: return x86_64_v3::engineKernels;
        case kernels::Level::x86_64: break;
    }
    return x86_64::engineKernels;
}
} // namespace neural

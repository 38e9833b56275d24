#pragma once

#include "amp_model/SumOfProducts.h"

// The engine's hot loops, compiled once per instruction level (see dsp/KernelLevel.h). Included
// by the per-level sources, so it must stay free of inline code.
namespace neural
{
struct EngineKernels
{
    void (*sumOfProducts) (float* out, int outStride, const float* initial, int initialStride, const float* bias, int rows,
                           const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead);
    // In place over count floats.
    void (*tanh) (float* data, int count);
    void (*fastTanh) (float* data, int count);
    // sum[i] += addend[i] for i < count.
    void (*add) (float* sum, const float* addend, int count);
};

namespace x86_64
{
extern const EngineKernels engineKernels;
}
namespace x86_64_v3
{
extern const EngineKernels engineKernels;
}
namespace x86_64_v4
{
extern const EngineKernels engineKernels;
}

// The kernels of the active level.
const EngineKernels& activeEngineKernels();
} // namespace neural

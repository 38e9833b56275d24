/*
 * Forwards every sum-of-products call unchanged to the kernel set that activeEngineKernels
 * returns, so callers need not know which implementation runs.
 */
#include "amp_model/SumOfProducts.h"

#include "amp_model/EngineKernels.h"

namespace neural
{
void sumOfProducts (float* out, int outStride, const float* initial, int initialStride, const float* bias, int rows,
                    const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead)
{
    activeEngineKernels().sumOfProducts (out, outStride, initial, initialStride, bias, rows, terms, termCount, n, tanhIntoHead);
}
} // namespace neural

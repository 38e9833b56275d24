#pragma once

namespace neural
{
// One matrix product term: weight (rows x depth, column-major) times depth rows of input, whose
// columns lie inputStride floats apart.
struct ProductTerm
{
    const float* weight;
    const float* input;
    int depth;
    int inputStride;
};

// A layer's finish, done to each output column while it is still in registers: the column is
// replaced by its tanh before it is stored, and added to the same column of head.
struct TanhIntoHead
{
    float* head;
    int headStride;
};

// out[:, t] = (initial ? initial[:, t] : 0) + (bias ? bias : 0) + sum over terms of weight x input[:, t]
// for t in 0 .. n - 1; out and initial have `rows` rows and the given column strides and may be
// the same storage; with tanhIntoHead, every column then gets that finish. The small channel
// counts of the amp models make a general matrix product spend most of its time packing; this
// keeps each output column in registers across all terms.
void sumOfProducts (float* out, int outStride, const float* initial, int initialStride, const float* bias, int rows,
                    const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead = nullptr);
} // namespace neural

#include "amp_model/SumOfProducts.h"

#include <cstring>
#include <type_traits>

namespace neural
{
namespace
{
// Eight floats; GCC lowers it to one AVX register, or two SSE registers on plain x86-64.
typedef float Vec8 __attribute__ ((vector_size (32)));

inline Vec8 load (const float* p)
{
    Vec8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Vec8 v)
{
    std::memcpy (p, &v, sizeof (v));
}

// Rows (a multiple of 8) fixed at compile time, Columns output columns held in registers while
// every term's weights stream past once.
template <int Rows, int Columns>
void sumFixed (float* out, int outStride, const float* initial, int initialStride, const float* bias,
               const ProductTerm* terms, int termCount, int n)
{
    constexpr int vectors = Rows / 8;
    Vec8 start[vectors];
    for (int v = 0; v < vectors; ++v)
        start[v] = bias != nullptr ? load (bias + 8 * v) : Vec8 {};

    auto run = [&] (int t, auto columnCount) {
        constexpr int count = decltype (columnCount)::value;
        Vec8 acc[count][vectors];
        for (int c = 0; c < count; ++c)
            for (int v = 0; v < vectors; ++v)
                acc[c][v] = initial != nullptr ? start[v] + load (initial + (t + c) * initialStride + 8 * v) : start[v];

        for (int term = 0; term < termCount; ++term)
        {
            const auto& p = terms[term];
            const float* input = p.input + t * p.inputStride;
            for (int j = 0; j < p.depth; ++j)
            {
                Vec8 w[vectors];
                for (int v = 0; v < vectors; ++v)
                    w[v] = load (p.weight + j * Rows + 8 * v);
                for (int c = 0; c < count; ++c)
                {
                    const float x = input[c * p.inputStride + j];
                    for (int v = 0; v < vectors; ++v)
                        acc[c][v] += w[v] * x;
                }
            }
        }

        for (int c = 0; c < count; ++c)
            for (int v = 0; v < vectors; ++v)
                store (out + (t + c) * outStride + 8 * v, acc[c][v]);
    };

    int t = 0;
    for (; t + Columns <= n; t += Columns)
        run (t, std::integral_constant<int, Columns>());
    for (; t < n; ++t)
        run (t, std::integral_constant<int, 1>());
}

void sumGeneral (float* out, int outStride, const float* initial, int initialStride, const float* bias, int rows,
                 const ProductTerm* terms, int termCount, int n)
{
    for (int t = 0; t < n; ++t)
    {
        float* o = out + t * outStride;
        for (int r = 0; r < rows; ++r)
            o[r] = (initial != nullptr ? initial[t * initialStride + r] : 0.0f) + (bias != nullptr ? bias[r] : 0.0f);
        for (int term = 0; term < termCount; ++term)
        {
            const auto& p = terms[term];
            for (int j = 0; j < p.depth; ++j)
            {
                const float* w = p.weight + j * rows;
                const float x = p.input[t * p.inputStride + j];
                for (int r = 0; r < rows; ++r)
                    o[r] += w[r] * x;
            }
        }
    }
}
} // namespace

void sumOfProducts (float* out, int outStride, const float* initial, int initialStride, const float* bias, int rows,
                    const ProductTerm* terms, int termCount, int n)
{
    switch (rows)
    {
        case 8: sumFixed<8, 8> (out, outStride, initial, initialStride, bias, terms, termCount, n); break;
        case 16: sumFixed<16, 4> (out, outStride, initial, initialStride, bias, terms, termCount, n); break;
        case 32: sumFixed<32, 2> (out, outStride, initial, initialStride, bias, terms, termCount, n); break;
        default: sumGeneral (out, outStride, initial, initialStride, bias, rows, terms, termCount, n); break;
    }
}
} // namespace neural

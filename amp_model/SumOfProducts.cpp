#include "amp_model/SumOfProducts.h"

#include <cstring>
#include <type_traits>

namespace neural
{
namespace
{
// One vector register of floats: eight with AVX, four on plain x86-64.
#ifdef __AVX__
constexpr int lanes = 8;
#else
constexpr int lanes = 4;
#endif
typedef float Vec __attribute__ ((vector_size (lanes * sizeof (float))));

inline Vec load (const float* p)
{
    Vec v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Vec v)
{
    std::memcpy (p, &v, sizeof (v));
}

// Rows (a multiple of 8) fixed at compile time; about twelve accumulators (Columns output columns)
// stay in registers while every term's weights stream past once.
template <int Rows, int Columns = (12 * lanes / Rows > 0 ? 12 * lanes / Rows : 1)>
void sumFixed (float* out, int outStride, const float* initial, int initialStride, const float* bias,
               const ProductTerm* terms, int termCount, int n)
{
    constexpr int vectors = Rows / lanes;
    Vec start[vectors];
    for (int v = 0; v < vectors; ++v)
        start[v] = bias != nullptr ? load (bias + lanes * v) : Vec {};

    auto run = [&] (int t, auto columnCount) {
        constexpr int count = decltype (columnCount)::value;
        Vec acc[count][vectors];
        for (int c = 0; c < count; ++c)
            for (int v = 0; v < vectors; ++v)
                acc[c][v] = initial != nullptr ? start[v] + load (initial + (t + c) * initialStride + lanes * v) : start[v];

        for (int term = 0; term < termCount; ++term)
        {
            const auto& p = terms[term];
            const float* input = p.input + t * p.inputStride;
            for (int j = 0; j < p.depth; ++j)
            {
                Vec w[vectors];
                for (int v = 0; v < vectors; ++v)
                    w[v] = load (p.weight + j * Rows + lanes * v);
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
                store (out + (t + c) * outStride + lanes * v, acc[c][v]);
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
        case 8: sumFixed<8> (out, outStride, initial, initialStride, bias, terms, termCount, n); break;
        case 16: sumFixed<16> (out, outStride, initial, initialStride, bias, terms, termCount, n); break;
        case 32: sumFixed<32> (out, outStride, initial, initialStride, bias, terms, termCount, n); break;
        default: sumGeneral (out, outStride, initial, initialStride, bias, rows, terms, termCount, n); break;
    }
}
} // namespace neural

// Compiled once per instruction level, inside that level's namespace. No Eigen and no standard
// library templates here: their inline code would be shared with the other levels. (The
// intrinsics' header is fine: its functions are always inlined and never emitted.)

#include "amp_model/EngineKernels.h"

// GCC 12 takes the undefined vector that the plain AVX-512 forms pass as their unused source
// for an uninitialised read (in the header's code, once inlined here).
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wuninitialized"
 #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC diagnostic pop
#endif

#ifndef VANTREL_KERNEL_LEVEL
 #error "Built once per level by vantrel_add_kernel_levels"
#endif

namespace neural::VANTREL_KERNEL_LEVEL
{
namespace
{
#if defined(__AVX512F__)
constexpr int widest = 16;
constexpr int registers = 32;
#elif defined(__AVX__)
constexpr int widest = 8;
constexpr int registers = 16;
#else
constexpr int widest = 4;
constexpr int registers = 16;
#endif

template <int Lanes>
struct VectorOf
{
    typedef float type __attribute__ ((vector_size (Lanes * sizeof (float))));
};
template <int Lanes>
using Vec = typename VectorOf<Lanes>::type;

template <typename V>
V load (const float* p)
{
    V v;
    __builtin_memcpy (&v, p, sizeof (v));
    return v;
}

template <typename V>
void store (float* p, V v)
{
    __builtin_memcpy (p, &v, sizeof (v));
}

template <int N>
struct Count
{
    static constexpr int value = N;
};

constexpr int smaller (int a, int b)
{
    return a < b ? a : b;
}

using Floats = Vec<widest>;

__attribute__ ((always_inline)) inline Floats absolute (Floats x)
{
    return x < 0.0f ? -x : x;
}

// x limited to [-limit, limit] by a minimum and a maximum instruction (a comparison and a blend
// would take two each); these return their second operand when either is NaN, so NaN passes.
__attribute__ ((always_inline)) inline Floats limited (Floats x, float limit)
{
    const Floats upper = Floats {} + limit;
#if defined(__AVX512F__)
    return _mm512_max_ps (-upper, _mm512_min_ps (upper, x));
#elif defined(__AVX__)
    return __builtin_ia32_maxps256 (-upper, __builtin_ia32_minps256 (upper, x));
#else
    return __builtin_ia32_maxps (-upper, __builtin_ia32_minps (upper, x));
#endif
}

// Odd rational approximation (9th over 8th degree, minimax on [0, 9] in double precision:
// within 2e-8 of tanh), within 4e-7 of tanh once evaluated in floats. Beyond the clamp tanh is 1
// in single precision; the clamp is where the approximation, with or without fused multiply-add,
// rounds to exactly 1. A true division: a reciprocal estimate with a Newton step would take three
// more instructions from the multiply-add units, which the product kernels keep busy, while the
// divider beside them is idle.
__attribute__ ((always_inline)) inline Floats tanhOf (Floats input)
{
#ifdef __FMA__
    constexpr float clamp = 7.9138088226318359f;
#else
    constexpr float clamp = 7.7878322601318359f;
#endif
    const Floats x = limited (input, clamp);
    const Floats x2 = x * x;
    Floats p = x2 * 0.017115994428834718f + 26.578104706989871f;
    p = x2 * p + 4526.6407259000227f;
    p = x2 * p + 173625.83317092548f;
    p = x2 * p + 1298314.0143102386f;
    p = x * p;
    Floats q = x2 + 424.72176358630404f;
    q = x2 * q + 33550.873524834873f;
    q = x2 * q + 606396.7406558988f;
    q = x2 * q + 1298314.1349695587f;
    return p / q;
}

// Applies f to whole vectors, then to the rest through one zero-padded vector, so that every
// element goes through the same vector arithmetic.
template <typename F>
void forEachVector (float* data, int count, F f)
{
    int i = 0;
    for (; i + widest <= count; i += widest)
        store (data + i, f (load<Floats> (data + i)));
    if (i < count)
    {
        float padded[widest] = {};
        const auto rest = static_cast<unsigned> (count - i) * sizeof (float);
        __builtin_memcpy (padded, data + i, rest);
        store (padded, f (load<Floats> (padded)));
        __builtin_memcpy (data + i, padded, rest);
    }
}

// Where a finished output column goes: stored as it is or, for a layer's finish, replaced by its
// tanh, stored, and added to the head signal.
template <bool Activated, typename V>
__attribute__ ((always_inline)) inline void put (float* out, float* head, V value)
{
    if constexpr (Activated)
    {
        value = tanhOf (value);
        store (head, load<V> (head) + value);
    }
    store (out, value);
}

// Rows (a multiple of 8) fixed at compile time; `columns` output columns of accumulators stay in
// registers while every term's weights stream past once. The weights of one input row take
// Rows / Lanes registers; the accumulators take most of the rest.
template <int Rows>
class FixedRows
{
public:
    static constexpr int lanes = smaller (widest, Rows);
    static constexpr int vectors = Rows / lanes;
    static constexpr int columns = (registers - 4) / vectors > 1 ? (registers - 4) / vectors : 1;
    using V = Vec<lanes>;

    static void sum (float* out, int outStride, const float* initial, int initialStride, const float* bias,
                     const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead)
    {
        V start[vectors];
        for (int v = 0; v < vectors; ++v)
            start[v] = bias != nullptr ? load<V> (bias + lanes * v) : V {};

        Context context { out, outStride, initial, initialStride, start, terms, termCount, nullptr, 0 };
        if (tanhIntoHead != nullptr)
        {
            context.head = tanhIntoHead->head;
            context.headStride = tanhIntoHead->headStride;
            allColumns<true> (context, n);
        }
        else
        {
            allColumns<false> (context, n);
        }
    }

private:
    struct Context
    {
        float* out;
        int outStride;
        const float* initial;
        int initialStride;
        const V* start;
        const ProductTerm* terms;
        int termCount;
        float* head;
        int headStride;
    };

    template <bool Activated>
    static void allColumns (const Context& context, int n)
    {
        int t = 0;
        for (; t + columns <= n; t += columns)
            run<Activated> (context, t, Count<columns>());
        // The rest in halving groups: a column at a time would stream the weights once per column.
        rest<Activated, powerOfTwoBelow (columns)> (context, t, n);
    }

    template <bool Activated, int Group>
    static void rest (const Context& context, int t, int n)
    {
        if constexpr (Group >= 1)
        {
            while (t + Group <= n)
            {
                run<Activated> (context, t, Count<Group>());
                t += Group;
            }
            rest<Activated, Group / 2> (context, t, n);
        }
    }

    static constexpr int powerOfTwoBelow (int count)
    {
        int power = 1;
        while (2 * power < count)
            power *= 2;
        return power;
    }

    // With few columns, one chain of dependent multiply-adds per accumulator would leave the
    // units waiting (about eight chains keep two units with four cycles' latency busy): such
    // groups keep several partial sums over the input rows.
    template <int ColumnCount>
    static constexpr int partialSums = (ColumnCount * vectors >= 8) ? 1 : (8 + ColumnCount * vectors - 1) / (ColumnCount * vectors);

    template <int ColumnCount>
    __attribute__ ((always_inline)) static void step (V (&acc)[ColumnCount][vectors], const ProductTerm& p,
                                                      const float* input, int stride, int j)
    {
        V w[vectors];
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v)
            w[v] = load<V> (p.weight + j * Rows + lanes * v);
#pragma GCC unroll 32
        for (int k = 0; k < ColumnCount; ++k)
        {
            const float x = input[k * stride + j];
#pragma GCC unroll 4
            for (int v = 0; v < vectors; ++v)
                acc[k][v] += w[v] * x;
        }
    }

    // Stride 0: the term's own inputStride.
    template <int Stride, int Split, int ColumnCount>
    __attribute__ ((always_inline)) static void accumulate (V (&acc)[Split][ColumnCount][vectors], const ProductTerm& p, int t)
    {
        const int stride = Stride != 0 ? Stride : p.inputStride;
        const float* input = p.input + t * stride;
        // A single input row (the condition, a mono input) without a loop: around one, the
        // compiler would carry the neighbouring columns' inputs from step to step in registers.
        if (p.depth == 1)
        {
            step (acc[0], p, input, stride, 0);
            return;
        }
        int j = 0;
        for (; j + Split <= p.depth; j += Split)
#pragma GCC unroll 8
            for (int part = 0; part < Split; ++part)
                step (acc[part], p, input, stride, j + part);
        for (; j < p.depth; ++j)
            step (acc[0], p, input, stride, j);
    }

    template <bool Activated, int ColumnCount>
    static void run (const Context& c, int t, Count<ColumnCount>)
    {
        constexpr int split = partialSums<ColumnCount>;
        V acc[split][ColumnCount][vectors];
        // Fully unrolled, or the accumulators would live in memory. The columns' addresses are
        // stepped along, so that none of them has to be kept (or spilled) for the whole run.
        const float* initial = c.initial != nullptr ? c.initial + t * c.initialStride : nullptr;
#pragma GCC unroll 32
        for (int k = 0; k < ColumnCount; ++k)
        {
#pragma GCC unroll 4
            for (int v = 0; v < vectors; ++v)
            {
                acc[0][k][v] = initial != nullptr ? c.start[v] + load<V> (initial + lanes * v) : c.start[v];
#pragma GCC unroll 8
                for (int part = 1; part < split; ++part)
                    acc[part][k][v] = V {};
            }
            if (initial != nullptr)
                initial += c.initialStride;
        }

        for (int term = 0; term < c.termCount; ++term)
        {
            const auto& p = c.terms[term];
            // The usual strides fixed at compile time: the columns' inputs are then constant
            // offsets from one pointer instead of a register (or a stack slot) each.
            switch (p.inputStride)
            {
                case 1: accumulate<1> (acc, p, t); break;
                case 8: accumulate<8> (acc, p, t); break;
                case 16: accumulate<16> (acc, p, t); break;
                case 32: accumulate<32> (acc, p, t); break;
                default: accumulate<0> (acc, p, t); break;
            }
        }

        // Strides in locals: the stores could otherwise change them, as far as the compiler knows.
        const int outStride = c.outStride;
        const int headStride = c.headStride;
        float* out = c.out + t * outStride;
        float* head = Activated ? c.head + t * headStride : nullptr;
#pragma GCC unroll 32
        for (int k = 0; k < ColumnCount; ++k)
        {
#pragma GCC unroll 4
            for (int v = 0; v < vectors; ++v)
            {
#pragma GCC unroll 8
                for (int part = 1; part < split; ++part)
                    acc[0][k][v] += acc[part][k][v];
                put<Activated> (out + lanes * v, Activated ? head + lanes * v : nullptr, acc[0][k][v]);
            }
            out += outStride;
            if (Activated)
                head += headStride;
        }
    }
};

#ifdef __AVX512F__
// Eight rows on sixteen lanes: even lanes sum over the even input rows, odd lanes over the odd
// ones, so that one 64-bit broadcast of two neighbouring inputs feeds a full-width multiply-add.
// The two halves of each sum meet once, at the end, two columns to a vector.
class EightRowsByParity
{
public:
    using V = Vec<16>;
    using H = Vec<8>;
    typedef double Pairs __attribute__ ((vector_size (64)));
    static constexpr int columns = 24;

    static void sum (float* out, int outStride, const float* initial, int initialStride, const float* bias,
                     const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead)
    {
        Context context { out, outStride, initial, initialStride, bias != nullptr ? load<H> (bias) : H {}, terms, termCount, nullptr, 0 };
        if (tanhIntoHead != nullptr)
        {
            context.head = tanhIntoHead->head;
            context.headStride = tanhIntoHead->headStride;
            allColumns<true> (context, n);
        }
        else
        {
            allColumns<false> (context, n);
        }
    }

private:
    struct Context
    {
        float* out;
        int outStride;
        const float* initial;
        int initialStride;
        H start;
        const ProductTerm* terms;
        int termCount;
        float* head;
        int headStride;
    };

    static V interleave (H even, H odd)
    {
        return __builtin_shufflevector (even, odd, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    }

    static H lower (V v) { return __builtin_shufflevector (v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
    static H upper (V v) { return __builtin_shufflevector (v, v, 8, 9, 10, 11, 12, 13, 14, 15); }

    template <bool Activated>
    static void allColumns (const Context& context, int n)
    {
        int t = 0;
        for (; t + columns <= n; t += columns)
            run<Activated> (context, t, Count<columns>());
        rest<Activated, 16> (context, t, n);
    }

    template <bool Activated, int Group>
    static void rest (const Context& context, int t, int n)
    {
        if constexpr (Group >= 1)
        {
            while (t + Group <= n)
            {
                run<Activated> (context, t, Count<Group>());
                t += Group;
            }
            rest<Activated, Group / 2> (context, t, n);
        }
    }

    // Two neighbouring columns (the second may be past the group's end) in one vector, each
    // stored in place from its half.
    template <bool Activated>
    __attribute__ ((always_inline)) static void putTwo (float* out, int outStride, float* head, int headStride, bool both, V sums)
    {
        if constexpr (Activated)
        {
            sums = tanhOf (sums);
            const H nextHead = both ? load<H> (head + headStride) : H {};
            const V heads = __builtin_shufflevector (load<H> (head), nextHead, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15) + sums;
            store (head, lower (heads));
            if (both)
                store (head + headStride, upper (heads));
        }
        store (out, lower (sums));
        if (both)
            store (out + outStride, upper (sums));
    }

    // Stride 0: the term's own inputStride.
    template <int Stride, int ColumnCount>
    __attribute__ ((always_inline)) static void accumulate (V (&acc)[ColumnCount], const ProductTerm& p, int t)
    {
        const int stride = Stride != 0 ? Stride : p.inputStride;
        const float* input = p.input + t * stride;
        int j = 0;
        for (; j + 2 <= p.depth; j += 2)
        {
            const V w = interleave (load<H> (p.weight + j * 8), load<H> (p.weight + (j + 1) * 8));
 #pragma GCC unroll 32
            for (int k = 0; k < ColumnCount; ++k)
            {
                double two;
                __builtin_memcpy (&two, input + k * stride + j, sizeof (two));
                acc[k] += w * reinterpret_cast<V> (Pairs { two, two, two, two, two, two, two, two });
            }
        }
        if (j < p.depth)
        {
            const V w = interleave (load<H> (p.weight + j * 8), H {});
 #pragma GCC unroll 32
            for (int k = 0; k < ColumnCount; ++k)
                acc[k] += w * input[k * stride + j];
        }
    }

    template <bool Activated, int ColumnCount>
    static void run (const Context& c, int t, Count<ColumnCount>)
    {
        V acc[ColumnCount];
        const float* initial = c.initial != nullptr ? c.initial + t * c.initialStride : nullptr;
 #pragma GCC unroll 32
        for (int k = 0; k < ColumnCount; ++k)
        {
            acc[k] = interleave (initial != nullptr ? c.start + load<H> (initial) : c.start, H {});
            if (initial != nullptr)
                initial += c.initialStride;
        }

        for (int term = 0; term < c.termCount; ++term)
        {
            const auto& p = c.terms[term];
            switch (p.inputStride)
            {
                case 1: accumulate<1> (acc, p, t); break;
                case 8: accumulate<8> (acc, p, t); break;
                case 16: accumulate<16> (acc, p, t); break;
                default: accumulate<0> (acc, p, t); break;
            }
        }

        const int outStride = c.outStride;
        const int headStride = c.headStride;
        float* out = c.out + t * outStride;
        float* head = Activated ? c.head + t * headStride : nullptr;
 #pragma GCC unroll 16
        for (int k = 0; k < ColumnCount; k += 2)
        {
            const bool both = k + 1 < ColumnCount;
            const V next = both ? acc[k + 1] : V {};
            putTwo<Activated> (out, outStride, head, headStride, both,
                               __builtin_shufflevector (acc[k], next, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30)
                                   + __builtin_shufflevector (acc[k], next, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31));
            out += 2 * outStride;
            if (Activated)
                head += 2 * headStride;
        }
    }
};
#endif

// The layer's finish for the general kernels, one finished column of `rows` floats at a time.
void finishColumn (float* column, int rows, float* head)
{
    forEachVector (column, rows, tanhOf);
    for (int r = 0; r < rows; ++r)
        head[r] += column[r];
}

// One output row (a mono head): a dot product per column, four products at a time in one vector
// (one after the other, the additions' latency would set the pace).
void sumOneRow (float* out, int outStride, const float* initial, int initialStride, const float* bias,
                const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead)
{
    using Four = Vec<4>;
    for (int t = 0; t < n; ++t)
    {
        Four products {};
        float sum = (initial != nullptr ? initial[t * initialStride] : 0.0f) + (bias != nullptr ? bias[0] : 0.0f);
        for (int term = 0; term < termCount; ++term)
        {
            const auto& p = terms[term];
            const float* x = p.input + t * p.inputStride;
            int j = 0;
            for (; j + 4 <= p.depth; j += 4)
                products += load<Four> (p.weight + j) * load<Four> (x + j);
            for (; j < p.depth; ++j)
                sum += p.weight[j] * x[j];
        }
        sum += (products[0] + products[1]) + (products[2] + products[3]);
        out[t * outStride] = sum;
        if (tanhIntoHead != nullptr)
            finishColumn (out + t * outStride, 1, tanhIntoHead->head + t * tanhIntoHead->headStride);
    }
}

void sumGeneral (float* out, int outStride, const float* initial, int initialStride, const float* bias, int rows,
                 const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead)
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
        if (tanhIntoHead != nullptr)
            finishColumn (o, rows, tanhIntoHead->head + t * tanhIntoHead->headStride);
    }
}

void sumOfProducts (float* out, int outStride, const float* initial, int initialStride, const float* bias, int rows,
                    const ProductTerm* terms, int termCount, int n, const TanhIntoHead* tanhIntoHead)
{
    switch (rows)
    {
        case 1: sumOneRow (out, outStride, initial, initialStride, bias, terms, termCount, n, tanhIntoHead); break;
#ifdef __AVX512F__
        case 8: EightRowsByParity::sum (out, outStride, initial, initialStride, bias, terms, termCount, n, tanhIntoHead); break;
#else
        case 8: FixedRows<8>::sum (out, outStride, initial, initialStride, bias, terms, termCount, n, tanhIntoHead); break;
#endif
        case 16: FixedRows<16>::sum (out, outStride, initial, initialStride, bias, terms, termCount, n, tanhIntoHead); break;
        case 32: FixedRows<32>::sum (out, outStride, initial, initialStride, bias, terms, termCount, n, tanhIntoHead); break;
        default: sumGeneral (out, outStride, initial, initialStride, bias, rows, terms, termCount, n, tanhIntoHead); break;
    }
}

void tanh (float* data, int count)
{
    forEachVector (data, count, tanhOf);
}

Floats fastTanhOf (Floats x)
{
    constexpr float a = 2.45550752f;
    constexpr float b = 0.893229842f;
    constexpr float c = 0.821226656f;
    constexpr float d = 2.44506645f;
    constexpr float e = 0.814642727f;
    const Floats ax = absolute (x);
    const Floats x2 = x * x;
    return x * (a + a * ax + (b + c * ax) * x2) / (absolute (x + e * x * ax) * (d + x2) + d);
}

void fastTanh (float* data, int count)
{
    forEachVector (data, count, fastTanhOf);
}
void add (float* sum, const float* addend, int count)
{
    int i = 0;
    for (; i + widest <= count; i += widest)
        store (sum + i, load<Floats> (sum + i) + load<Floats> (addend + i));
    for (; i < count; ++i)
        sum[i] += addend[i];
}
} // namespace

extern const EngineKernels engineKernels { sumOfProducts, tanh, fastTanh, add };
} // namespace neural::VANTREL_KERNEL_LEVEL

/*
 * Builds and runs a stereo reverb of damped combs and delay stages whose wet signal goes into
 * caller-owned rings. createReverb allocates every comb and stage with non-throwing new, so one
 * failure path reports and throws, and derives the high-pass coefficients. processReverb splits a
 * block into pieces of up to 128 samples: it mixes both inputs to one feed, runs all sixteen combs
 * together in runCombs, passes each channel's comb sum through its four delay stages, scales the
 * dry signal in place and writes the width-mixed, high-passed wet signal to the rings. Every
 * filter state persists in the SchroederReverb record between calls.
 */
#include "dsp/SchroederReverb.h"

#include "dsp/BiquadFilter.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <stdexcept>

#include <xmmintrin.h>

namespace
{
// The right channel adds rightChannelSpread to each length, so the longest comb holds 1617 + 23 =
// 1640 samples, well within uint16_t.
constexpr uint16_t combLengths[SchroederReverb::numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
constexpr uint16_t allPassLengths[SchroederReverb::numAllPasses] = { 556, 441, 341, 225 };
constexpr uint16_t rightChannelSpread = 23;

// The message goes to standard output first, then the same text becomes the exception thrown to
// the caller.
[[noreturn]] void allocationFailed (const char* message)
{
    std::cout << message << std::endl;
    throw std::runtime_error (message);
}

template <typename T>
std::unique_ptr<T> allocateRecord (const char* message)
{
    // Non-throwing new yields null on failure instead of std::bad_alloc, so allocationFailed is
    // the only way a failure leaves.
    std::unique_ptr<T> record (new (std::nothrow) T());
    if (record == nullptr)
        allocationFailed (message);
    return record;
}

std::unique_ptr<float[]> allocateBuffer (uint16_t length, const char* message)
{
    // The trailing () zero-fills the buffer, so every delay starts out silent.
    std::unique_ptr<float[]> buffer (new (std::nothrow) float[length]());
    if (buffer == nullptr)
        allocationFailed (message);
    return buffer;
}

// Pieces no longer than the shortest delay (225 samples): within one, every delay position is
// read before it is written and never twice, so each stage can run over the whole piece.
constexpr int pieceLength = 128;

// One comb sample, as the recursion is defined; the vector path below does the same per lane.
inline float combSample (float& filterState, float& slot, float keep, float damping, float feedback, float x)
{
    // The slot is read before it is written: the output is the sample stored length samples
    // earlier, and the slot then takes the new input plus the filtered feedback.
    const float out = slot;
    filterState = keep * out + damping * filterState;
    slot = filterState * feedback + x;
    return out;
}

// Runs both channels' combs over count samples of x and adds their outputs to each channel's
// sum in comb order. Each lane of a group of four combs is one comb's recursion, four samples at
// a time, transposed so that a register holds one sample of four combs; the groups' recursions
// are independent and interleave.
void runCombs (CombFilter* const* combs, float feedback, const float* x, float* const* sums, int count)
{
    // Sixteen combs form four groups of four; allCombs lists the left channel first, so groups 0
    // and 1 are left and groups 2 and 3 are right.
    constexpr int numCombs = 2 * SchroederReverb::numCombs;
    constexpr int numGroups = numCombs / 4;
    constexpr int groupsPerChannel = numGroups / 2;
    // The 16-byte alignment is what allows the aligned _mm_load_ps and _mm_store_ps calls on these
    // arrays.
    alignas (16) float damping[numCombs], keep[numCombs], states[numCombs];
    for (int c = 0; c < numCombs; ++c)
    {
        damping[c] = combs[c]->damping;
        // keep is 1 - damping; damp 0.5 gives damping 0.2 and keep 0.8.
        keep[c] = 1.0f - damping[c];
    }
    const __m128 feedbackV = _mm_set1_ps (feedback);

    int done = 0;
    while (done < count)
    {
        // The longest stretch in which no comb's ring wraps.
        int run = count - done;
        float* p[numCombs];
        for (int c = 0; c < numCombs; ++c)
        {
            // Every comb shares one run, so no ring needs a wrap check inside it: a comb at index
            // 1100 of 1116 limits the run to 16 samples, after which it wraps.
            run = std::min (run, combs[c]->length - combs[c]->index);
            p[c] = combs[c]->buffer.get() + combs[c]->index;
            states[c] = combs[c]->filterState;
        }

        __m128 state[numGroups];
        for (int g = 0; g < numGroups; ++g)
            state[g] = _mm_load_ps (states + 4 * g);

        int k = 0;
        // Four samples at a time; the up to three samples left over in the run go through the
        // scalar loop further down.
        for (; k + 4 <= run; k += 4)
        {
            // Before transposing, rows[g][c] holds four consecutive ring samples of comb 4g + c,
            // which are that comb's outputs for these samples.
            __m128 rows[numGroups][4];
            for (int g = 0; g < numGroups; ++g)
                for (int c = 0; c < 4; ++c)
                    rows[g][c] = _mm_loadu_ps (p[4 * g + c] + k);
            // Outputs are summed before the update, matching combSample, which returns the slot
            // before overwriting it.
            for (int channel = 0; channel < 2; ++channel)
            {
                float* sum = sums[channel] + done + k;
                __m128 total = _mm_loadu_ps (sum);
                for (int g = channel * groupsPerChannel; g < (channel + 1) * groupsPerChannel; ++g)
                    for (int c = 0; c < 4; ++c)
                        total = _mm_add_ps (total, rows[g][c]);
                _mm_storeu_ps (sum, total);
            }
            for (int g = 0; g < numGroups; ++g)
                _MM_TRANSPOSE4_PS (rows[g][0], rows[g][1], rows[g][2], rows[g][3]);
            for (int j = 0; j < 4; ++j)
            {
                const __m128 input = _mm_set1_ps (x[done + k + j]);
                for (int g = 0; g < numGroups; ++g)
                {
                    // Per lane this is combSample's recursion, with the four samples run in order
                    // so each uses the state of the one before.
                    state[g] = _mm_add_ps (_mm_mul_ps (_mm_load_ps (keep + 4 * g), rows[g][j]),
                                           _mm_mul_ps (_mm_load_ps (damping + 4 * g), state[g]));
                    rows[g][j] = _mm_add_ps (_mm_mul_ps (state[g], feedbackV), input);
                }
            }
            for (int g = 0; g < numGroups; ++g)
            {
                // Transposing back restores one comb per register, so four consecutive ring
                // positions are written in a single store.
                _MM_TRANSPOSE4_PS (rows[g][0], rows[g][1], rows[g][2], rows[g][3]);
                for (int c = 0; c < 4; ++c)
                    _mm_storeu_ps (p[4 * g + c] + k, rows[g][c]);
            }
        }

        // The states are stored back so the scalar tail continues from where the vector loop
        // stopped.
        for (int g = 0; g < numGroups; ++g)
            _mm_store_ps (states + 4 * g, state[g]);
        for (int c = 0; c < numCombs; ++c)
        {
            // c / numCombs maps combs 0 to 7 to the left sum and 8 to 15 to the right.
            float* sum = sums[c / SchroederReverb::numCombs] + done;
            for (int j = k; j < run; ++j)
                sum[j] += combSample (states[c], p[c][j], keep[c], damping[c], feedback, x[done + j]);
            combs[c]->filterState = states[c];
            combs[c]->index += run;
            // run never exceeds length - index, so index can reach length exactly but never pass
            // it.
            if (combs[c]->index >= combs[c]->length)
                combs[c]->index = 0;
        }
        done += run;
    }
}

// A delay stage over a piece: each position gives its old sample and takes the new one.
void runDelayStage (AllPassFilter& stage, float* samples, int count)
{
    // count is at most 128, below every stage's length (225 or more), so the piece wraps the ring
    // at most once: first the part up to the ring's end, then the rest from its start.
    const int first = std::min (count, stage.length - stage.index);
    std::swap_ranges (samples, samples + first, stage.buffer.get() + stage.index);
    std::swap_ranges (samples + first, samples + count, stage.buffer.get());
    // Subtracting length instead of resetting to 0 keeps the position correct when the piece
    // crossed the end.
    stage.index += count;
    if (stage.index >= stage.length)
        stage.index -= stage.length;
}

// The wet output's high-pass of one channel as a filter of its own, so that its state lives in
// locals over a piece; stored back after it.
BiquadFilter highPassOf (const SchroederReverb& r, int channel)
{
    // The shared coefficients come first, then this channel's two past inputs and two past
    // outputs.
    return { r.hpB0, r.hpB1, r.hpB2, r.hpA1, r.hpA2, r.hpX1[channel], r.hpX2[channel], r.hpY1[channel], r.hpY2[channel] };
}

void storeHighPass (SchroederReverb& r, int channel, const BiquadFilter& filter)
{
    r.hpX1[channel] = filter.x1;
    r.hpX2[channel] = filter.x2;
    r.hpY1[channel] = filter.y1;
    r.hpY2[channel] = filter.y2;
}

} // namespace

std::unique_ptr<SchroederReverb> createReverb (float width, float wet, float damp, float roomSize)
{
    auto reverb = allocateRecord<SchroederReverb> ("Schroeder reverb allocation failed!");
    // The stored wet is three times the parameter, and processReverb takes dry as 1 - wet / 3: a
    // wet of 0.25 stores 0.75 and gives a dry of 0.75.
    reverb->wet = 3.0f * wet;
    reverb->width = width;
    reverb->roomSize = roomSize;
    // width 1 gives wet1 = wet and wet2 = 0, so there is no cross-feed; width 0 makes both wet /
    // 2, so both outputs get the same mix.
    reverb->wet1 = (width + 1.0f) * (reverb->wet * 0.5f);
    reverb->wet2 = (1.0f - width) * (reverb->wet * 0.5f);

    for (int channel = 0; channel < 2; ++channel)
    {
        const uint16_t spread = channel == 0 ? 0 : rightChannelSpread;
        for (int i = 0; i < SchroederReverb::numCombs; ++i)
        {
            auto comb = allocateRecord<CombFilter> ("Comb filter allocation failed!");
            comb->length = static_cast<uint16_t> (combLengths[i] + spread);
            comb->buffer = allocateBuffer (comb->length, "Comb filter buffer allocation failed!");
            comb->damping = damp * 0.4f;
            // roomSize 0.5 gives a feedback of 0.5 * 0.28 + 0.7 = 0.84.
            comb->feedback = roomSize * 0.28f + 0.7f;
            reverb->combFilters[channel][i] = std::move (comb);
        }
        for (int i = 0; i < SchroederReverb::numAllPasses; ++i)
        {
            auto stage = allocateRecord<AllPassFilter> ("All-pass filter allocation failed!");
            stage->length = static_cast<uint16_t> (allPassLengths[i] + spread);
            stage->buffer = allocateBuffer (stage->length, "All-pass filter buffer allocation failed!");
            reverb->allPassFilters[channel][i] = std::move (stage);
        }
    }

    // Butterworth high-pass (Q = 1/sqrt 2) by the bilinear transform: 100 Hz at 44100 Hz,
    // designed once, so its corner scales with the host rate like the delay lengths.
    const auto K = static_cast<float> (std::tan (0.0071237928652829775));
    // q is 1/sqrt 2 in single precision.
    const float q = 0.70710677f;
    const float f = K * K * q;
    const float e = f + K + q;
    reverb->hpB0 = q / e;
    reverb->hpB2 = q / e;
    // -1.4142135 is -2q, so b1 = -2 * b0 and the numerator has the high-pass shape (1, -2, 1)
    // scaled by q / e.
    reverb->hpB1 = -1.4142135f / e;
    reverb->hpA1 = 1.4142135f * (K * K - 1.0f) / e;
    reverb->hpA2 = (f - K + q) / e;
    return reverb;
}

void processReverb (SchroederReverb* reverb, float* left, float* right, float* ringLeft, float* ringRight,
                    int* writeIndex, int numSamples, int channelMode)
{
    auto& r = *reverb;
    const auto dry = static_cast<float> (1.0 - static_cast<double> (r.wet) / 3.0);
    // When left and right are one buffer, scaling both would apply the dry level twice.
    const bool sharedBuffer = left == right;

    // The owner's write index may come from a rate-dependent offset; keep it inside the rings.
    int w = *writeIndex % SchroederReverb::ringSize;
    if (w < 0)
        w += SchroederReverb::ringSize;

    // Feedback is taken from roomSize on every call, and runCombs uses this single value for every
    // comb.
    const float feedback = r.roomSize * 0.28f + 0.7f;
    CombFilter* allCombs[2 * SchroederReverb::numCombs];
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < SchroederReverb::numCombs; ++i)
            allCombs[channel * SchroederReverb::numCombs + i] = r.combFilters[channel][i].get();

    // The per-comb feedback and wet gains are refreshed only when there are samples to process.
    if (numSamples > 0)
    {
        for (auto* comb : allCombs)
            comb->feedback = feedback;
        r.wet2 = (1.0f - r.width) * (r.wet * 0.5f);
        r.wet1 = (r.width + 1.0f) * (r.wet * 0.5f);
    }

    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int n = std::min (pieceLength, numSamples - offset);
        float* const pieceLeft = left + offset;
        float* const pieceRight = right + offset;

        alignas (16) float x[pieceLength];
        for (int k = 0; k < n; ++k)
            x[k] = (pieceLeft[k] + pieceRight[k]) * 0.015f;

        alignas (16) float sum[2][pieceLength];
        // runCombs adds into the sums, so they must start at zero for every piece.
        std::fill_n (sum[0], n, 0.0f);
        std::fill_n (sum[1], n, 0.0f);
        float* const sums[2] = { sum[0], sum[1] };
        runCombs (allCombs, feedback, x, sums, n);

        // Each channel's comb sum passes through its four stages in order, in place.
        for (int channel = 0; channel < 2; ++channel)
            for (auto& stage : r.allPassFilters[channel])
                runDelayStage (*stage, sum[channel], n);

        for (int k = 0; k < n; ++k)
        {
            pieceLeft[k] = dry * pieceLeft[k];
            if (! sharedBuffer)
                pieceRight[k] = dry * pieceRight[k];
        }

        // Loading the gains into locals keeps them in registers for the per-sample loop.
        const float wet = r.wet, wet1 = r.wet1, wet2 = r.wet2;
        BiquadFilter highPassLeft = highPassOf (r, 0);
        BiquadFilter highPassRight = highPassOf (r, 1);
        for (int k = 0; k < n; ++k)
        {
            const float outLeft = sum[0][k];
            const float outRight = sum[1][k];
            // Each output takes its own comb sum times wet1 plus the other channel's sum times
            // wet2, then the overall wet gain.
            const float inLeft = (outRight * wet2 + outLeft * wet1) * wet;
            const float inRight = (outRight * wet1 + outLeft * wet2) * wet;
            const float wetLeft = highPassLeft.processSample (inLeft);
            const float wetRight = highPassRight.processSample (inRight);
            // In mono mode the left ring gets the average of both wet channels; the right ring
            // always gets the right wet channel.
            ringLeft[w] = channelMode == 1 ? static_cast<float> (0.5 * wetLeft + 0.5 * wetRight) : wetLeft;
            ringRight[w] = wetRight;
            if (++w >= SchroederReverb::ringSize)
                w = 0;
        }
        storeHighPass (r, 0, highPassLeft);
        storeHighPass (r, 1, highPassRight);
    }
    *writeIndex = w;
}

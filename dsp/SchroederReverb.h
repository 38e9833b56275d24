#pragma once

#include <cstdint>
#include <memory>

// One damped comb of the reverb: a fixed-length recirculating delay with a one-pole
// low-pass in its loop.
struct CombFilter
{
    std::unique_ptr<float[]> buffer;
    uint16_t length = 0;
    int index = 0;
    float damping = 0.0f;
    float feedback = 0.0f;
    float filterState = 0.0f;
};

// One delay stage after the combs (a plain delay of `length` samples).
struct AllPassFilter
{
    std::unique_ptr<float[]> buffer;
    uint16_t length = 0;
    int index = 0;
};

// Eight parallel damped combs and four delay stages per channel, then a fixed
// second-order high-pass on the wet output. Lengths are sample counts, the same at every rate.
struct SchroederReverb
{
    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;
    static constexpr int ringSize = 8192;

    std::unique_ptr<CombFilter> combFilters[2][numCombs];
    std::unique_ptr<AllPassFilter> allPassFilters[2][numAllPasses];
    float wet = 0.0f;
    float wet1 = 0.0f;
    float wet2 = 0.0f;
    float width = 0.0f;
    float roomSize = 0.0f;
    float hpB0 = 0.0f, hpB1 = 0.0f, hpB2 = 0.0f, hpA1 = 0.0f, hpA2 = 0.0f;
    float hpX1[2] = { 0.0f, 0.0f };
    float hpX2[2] = { 0.0f, 0.0f };
    float hpY1[2] = { 0.0f, 0.0f };
    float hpY2[2] = { 0.0f, 0.0f };
};

// Message thread. Throws std::runtime_error (after writing the same line to the standard
// output) when an allocation fails, so a failure aborts the owner's construction instead of
// ending the host process.
std::unique_ptr<SchroederReverb> createReverb (float width, float wet, float damp, float roomSize);

// Audio thread; allocates nothing. Scales left/right in place by the dry level and writes the
// wet signal into the caller's two rings of 8192 samples at *writeIndex, which it advances.
// channelMode 1: one channel (left and right are then the same buffer).
void processReverb (SchroederReverb* reverb, float* left, float* right, float* ringLeft, float* ringRight,
                    int* writeIndex, int numSamples, int channelMode);

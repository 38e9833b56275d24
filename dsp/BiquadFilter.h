#pragma once

// One-channel second-order filter in direct form I; coefficients normalised by a0.
struct BiquadFilter
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    float processSample (float v)
    {
        const float y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        return y;
    }

    void clearState() { x1 = x2 = y1 = y2 = 0.0f; }
};

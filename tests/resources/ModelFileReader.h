#pragma once

#include "amp_model/ModelDescription.h"

#include <cstdio>
#include <string>
#include <vector>

namespace test_support
{
// Reads a model file the way the plug-in's catalogue does: the six known members, and only the
// weights written as floating-point numbers (with a point or an exponent).
ModelDescription readModelFile (const std::string& path);

// One of the 38 shipped models.
struct ModelCase
{
    int amp;
    double gain;
};

// Both amps at the gains 1.0 to 10.0 in steps of 0.5, amp 1's first.
inline std::vector<ModelCase> allModels()
{
    std::vector<ModelCase> cases;
    for (int amp = 1; amp <= 2; ++amp)
        for (int step = 0; step < 19; ++step)
            cases.push_back ({ amp, 1.0 + 0.5 * step });
    return cases;
}

inline std::string modelFileName (int amp, double gain)
{
    char text[64];
    std::snprintf (text, sizeof text, "AMP%d-GAIN%.1f.wav.json", amp, gain);
    return text;
}
} // namespace test_support

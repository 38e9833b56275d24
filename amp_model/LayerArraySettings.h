#pragma once

#include <string>
#include <vector>

namespace neural::wavenet
{
// One entry of a WaveNet model file's "layers" list.
struct LayerArraySettings
{
    int inputSize = 0;
    int conditionSize = 0;
    int headSize = 0;
    int channels = 0;
    int kernelSize = 0;
    std::vector<int> dilations;
    std::string activation;
    bool gated = false;
    bool headBias = false;
};
} // namespace neural::wavenet

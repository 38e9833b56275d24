#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A model file as the catalogue read it, handed to createAmpModel.
struct ModelDescription
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata;
    std::vector<float> weights;
    // The model rate the processor runs every model at, for files without "sample_rate".
    double expectedSampleRate = 48000.0;
};

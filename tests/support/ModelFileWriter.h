#pragma once

#include "amp_model/ModelDescription.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace test_support
{
// Everything a model file holds.
struct ModelFile
{
    std::string version = "0.5.3";
    std::string architecture;
    nlohmann::json config;
    std::optional<double> loudness;
    std::vector<float> weights;
    std::optional<double> sampleRate = 48000.0;
};

// One "layers" entry of a WaveNet configuration.
nlohmann::json waveNetLayerArray (int inputSize, int channels, int headSize, int kernelSize,
                                  const std::vector<int>& dilations, const std::string& activation = "Tanh",
                                  bool gated = false, bool headBias = false);
nlohmann::json waveNetConfig (const std::vector<nlohmann::json>& layerArrays, double headScale = 0.02);

// The configuration every shipped model has: 13802 weights.
nlohmann::json shippedWaveNetConfig();

nlohmann::json linearConfig (int receptiveField, bool bias);
nlohmann::json convNetConfig (int channels, const std::vector<int>& dilations, bool batchnorm,
                              const std::string& activation = "Tanh");
nlohmann::json lstmConfig (int numLayers, int inputSize, int hiddenSize);

// How many weights the architecture takes for the configuration.
std::size_t weightCount (const std::string& architecture, const nlohmann::json& config);

// A valid model with weights drawn from the seed: uniform in [-scale, scale], batch-norm
// variances positive, and for a WaveNet the last weight equal to the configuration's head scale.
ModelFile makeModelFile (const std::string& architecture, const nlohmann::json& config, std::uint32_t seed,
                         float scale = 0.25f);

// JSON text in the shipped key order; every weight carries a decimal point or an exponent.
std::string writeModelFile (const ModelFile& file);

// Reads a model file's text into a record, as the processor's catalogue does.
ModelDescription readModelFile (const std::string& text);
ModelDescription describe (const ModelFile& file);
} // namespace test_support

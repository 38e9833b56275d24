#pragma once

#include <nlohmann/json.hpp>
#include <vector>

// Straightforward models computed from the whole input at once, in double precision, straight
// from the configuration and the flat weight list: what the block-wise engine must agree with.
namespace reference
{
std::vector<double> waveNet (const nlohmann::json& config, const std::vector<float>& weights,
                             const std::vector<double>& input);
} // namespace reference

/*
 * Parses a model file from disk into a ModelDescription: version, architecture, config, metadata
 * and sample_rate are all required, since at() throws when one is missing, and a file that won't
 * open throws runtime_error.
 */
#include "ModelFileReader.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace test_support
{
ModelDescription readModelFile (const std::string& path)
{
    std::ifstream in (path);
    if (! in)
        throw std::runtime_error ("cannot open " + path);

    const auto document = nlohmann::json::parse (in);
    ModelDescription description;
    description.version = document.at ("version").get<std::string>();
    description.architecture = document.at ("architecture").get<std::string>();
    description.config = document.at ("config");
    description.metadata = document.at ("metadata");
    description.expectedSampleRate = document.at ("sample_rate").get<double>();

    // Weights written as integers, such as 1, are dropped, not converted.
    for (const auto& w : document.at ("weights"))
        if (w.is_number_float())
            description.weights.push_back (static_cast<float> (w.get<double>()));

    return description;
}
} // namespace test_support

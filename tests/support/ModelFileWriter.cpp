/*
 * Builds synthetic model files for tests. walkLayout turns an architecture and its config into
 * weight-group sizes in file order; weightCount sums them and makeModelFile fills them with seeded
 * draws, so both agree on the count. writeModelFile turns a ModelFile into JSON text,
 * readModelFile parses such text back, and describe chains the two.
 */
#include "support/ModelFileWriter.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace test_support
{
using nlohmann::json;

json waveNetLayerArray (int inputSize, int channels, int headSize, int kernelSize, const std::vector<int>& dilations,
                        const std::string& activation, bool gated, bool headBias)
{
    return json { { "input_size", inputSize }, { "condition_size", 1 }, { "head_size", headSize }, { "channels", channels }, { "kernel_size", kernelSize }, { "dilations", dilations }, { "activation", activation }, { "gated", gated }, { "head_bias", headBias } };
}

json waveNetConfig (const std::vector<json>& layerArrays, double headScale)
{
    return json { { "layers", layerArrays }, { "head", nullptr }, { "head_scale", headScale } };
}

// walkLayout counts 13802 weights for this config: 16 + 10 × 1072 + 128 = 10864 for the first
// array, 128 + 10 × 280 + 9 = 2937 for the second, and one head scale.
json shippedWaveNetConfig()
{
    const std::vector<int> dilations { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };
    return waveNetConfig ({ waveNetLayerArray (1, 16, 8, 3, dilations, "Tanh", false, false),
                            waveNetLayerArray (16, 8, 1, 3, dilations, "Tanh", false, true) },
                          0.02);
}

json linearConfig (int receptiveField, bool bias)
{
    return json { { "receptive_field", receptiveField }, { "bias", bias } };
}

json convNetConfig (int channels, const std::vector<int>& dilations, bool batchnorm, const std::string& activation)
{
    return json { { "channels", channels }, { "dilations", dilations }, { "batchnorm", batchnorm }, { "activation", activation } };
}

json lstmConfig (int numLayers, int inputSize, int hiddenSize)
{
    return json { { "num_layers", numLayers }, { "input_size", inputSize }, { "hidden_size", hiddenSize } };
}

namespace
{
// Walks the weight layout of an architecture; fill (count, kind) is called per group in file order.
enum class Group
{
    plain,
    // Variance entries become 0.5 plus a draw's magnitude, never below 0.5; epsilon entries become
    // 1e-5 whatever the draw.
    variance,
    epsilon
};

// Any architecture but the four named throws invalid_argument before the first fill, so neither
// weightCount nor makeModelFile gives a partial result.
template <typename Fill>
void walkLayout (const std::string& architecture, const json& config, Fill&& fill)
{
    if (architecture == "Linear")
    {
        fill (config.at ("receptive_field").get<std::size_t>() + (config.at ("bias").get<bool>() ? 1 : 0), Group::plain);
    }
    else if (architecture == "WaveNet")
    {
        for (const auto& a : config.at ("layers"))
        {
            const std::size_t in = a.at ("input_size"), c = a.at ("channels"), h = a.at ("head_size"),
                              k = a.at ("kernel_size"), cond = a.at ("condition_size");
            // Gating doubles g: c = 16 gives g = 32 in the per-dilation group.
            const std::size_t g = a.at ("gated").get<bool>() ? 2 * c : c;
            fill (in * c, Group::plain);
            for (std::size_t i = 0; i < a.at ("dilations").size(); ++i)
                fill (c * g * k + g + cond * g + c * c + c, Group::plain);
            fill (c * h + (a.at ("head_bias").get<bool>() ? h : 0), Group::plain);
        }
        fill (1, Group::plain); // head scale, replaced by the caller
    }
    else if (architecture == "ConvNet")
    {
        const std::size_t c = config.at ("channels");
        const bool batchnorm = config.at ("batchnorm");
        std::size_t in = 1;
        for (std::size_t i = 0; i < config.at ("dilations").size(); ++i)
        {
            // With c = 16 and one input channel this group is 48 without batchnorm and 32 with it,
            // the four batchnorm groups then following.
            fill (2 * c * in + (batchnorm ? 0 : c), Group::plain);
            if (batchnorm)
            {
                fill (c, Group::plain);     // running mean
                fill (c, Group::variance);  // running variance
                fill (2 * c, Group::plain); // weight, bias
                fill (1, Group::epsilon);
            }
            in = c;
        }
        fill (c + 1, Group::plain);
    }
    else if (architecture == "LSTM")
    {
        const std::size_t layers = config.at ("num_layers"), in = config.at ("input_size"), h = config.at ("hidden_size");
        for (std::size_t l = 0; l < layers; ++l)
        {
            const auto cellIn = l == 0 ? in : h;
            // One layer with input 1 and hidden 8 gives 4 × 8 × 9 + 32 + 16 = 336; the group after
            // the loop adds 9.
            fill (4 * h * (cellIn + h) + 4 * h + 2 * h, Group::plain);
        }
        fill (h + 1, Group::plain);
    }
    else
    {
        throw std::invalid_argument ("no weight layout for architecture " + architecture);
    }
}
} // namespace

std::size_t weightCount (const std::string& architecture, const json& config)
{
    std::size_t total = 0;
    walkLayout (architecture, config, [&] (std::size_t count, Group) { total += count; });
    return total;
}

ModelFile makeModelFile (const std::string& architecture, const json& config, std::uint32_t seed, float scale)
{
    ModelFile file;
    file.architecture = architecture;
    file.config = config;
    file.loudness = -16.5;

    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-scale, scale);
    walkLayout (architecture, config, [&] (std::size_t count, Group group) {
        for (std::size_t i = 0; i < count; ++i)
        {
            // Every entry takes a draw, even those replaced below, so each plain weight is the
            // draw at its own position in the seeded sequence.
            const auto value = uniform (generator);
            file.weights.push_back (group == Group::variance  ? 0.5f + std::fabs (value)
                                    : group == Group::epsilon ? 1.0e-5f
                                                              : value);
        }
    });
    // Overwrites the draw for walkLayout's final single-weight group with the config's head_scale.
    if (architecture == "WaveNet")
        file.weights.back() = config.at ("head_scale").get<float>();
    return file;
}

namespace
{
std::string numberText (double value)
{
    char text[40];
    // Nine significant digits read back as the same float: 0.1f prints as 0.100000001.
    std::snprintf (text, sizeof (text), "%.9g", value);
    std::string result (text);
    // Text without a point, an exponent or an n (as in nan and inf) gets .0, so 1 becomes 1.0,
    // which the reader in ModelFileReader.cpp keeps as a floating-point weight instead of dropping
    // it.
    if (result.find_first_of (".eEn") == std::string::npos)
        result += ".0";
    return result;
}
} // namespace

std::string writeModelFile (const ModelFile& file)
{
    json metadata = json::object();
    if (file.loudness)
        metadata["loudness"] = *file.loudness;

    // Written by hand so each weight goes through numberText; the members come out as version,
    // metadata, architecture, config, weights and, when set, sample_rate.
    std::string text = "{\"version\":" + json (file.version).dump() + ",\"metadata\":" + metadata.dump()
                       + ",\"architecture\":" + json (file.architecture).dump() + ",\"config\":" + file.config.dump()
                       + ",\"weights\":[";
    for (std::size_t i = 0; i < file.weights.size(); ++i)
    {
        if (i > 0)
            text += ',';
        text += numberText (file.weights[i]);
    }
    text += ']';
    if (file.sampleRate)
        text += ",\"sample_rate\":" + numberText (*file.sampleRate);
    text += '}';
    return text;
}

// Unlike the path reader in ModelFileReader.cpp, this one keeps every weight, integer-written or
// not, and leaves expectedSampleRate untouched when sample_rate is absent.
ModelDescription readModelFile (const std::string& text)
{
    const auto j = json::parse (text);
    ModelDescription description;
    description.version = j.at ("version").get<std::string>();
    description.architecture = j.at ("architecture").get<std::string>();
    description.config = j.at ("config");
    description.metadata = j.at ("metadata");
    for (const auto& w : j.at ("weights"))
        description.weights.push_back (static_cast<float> (w.get<double>()));
    if (j.contains ("sample_rate"))
        description.expectedSampleRate = j.at ("sample_rate").get<double>();
    return description;
}

// The description is what a reader of the written text gets, and numberText's nine digits bring
// each float weight back unchanged.
ModelDescription describe (const ModelFile& file)
{
    return readModelFile (writeModelFile (file));
}
} // namespace test_support

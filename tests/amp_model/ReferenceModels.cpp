#include "amp_model/ReferenceModels.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace reference
{
namespace
{
using Signal = std::vector<std::vector<double>>; // [channel][frame]

struct Reader
{
    const std::vector<float>& weights;
    std::size_t position = 0;
    double next() { return weights.at (position++); }
};

double activate (const std::string& name, double x)
{
    if (name == "Tanh")
        return std::tanh (x);
    if (name == "Sigmoid")
        return 1.0 / (1.0 + std::exp (-x));
    if (name == "ReLU")
        return x > 0 ? x : 0;
    if (name == "Fasttanh")
    {
        const double ax = std::fabs (x), x2 = x * x;
        return x * (2.45550752 + 2.45550752 * ax + (0.893229842 + 0.821226656 * ax) * x2)
               / (std::fabs (x + 0.814642727 * x * ax) * (2.44506645 + x2) + 2.44506645);
    }
    if (name == "Hardtanh")
        return std::fmin (1.0, std::fmax (-1.0, x));
    throw std::invalid_argument ("reference has no activation " + name);
}

// out[o][t] = sum_i w[o][i] in[i][t] (+ b[o]); weights row by row, then bias.
Signal pointwise (Reader& r, const Signal& in, std::size_t outChannels, bool bias)
{
    const auto frames = in.front().size();
    std::vector<std::vector<double>> w (outChannels, std::vector<double> (in.size()));
    for (auto& row : w)
        for (auto& v : row)
            v = r.next();
    Signal out (outChannels, std::vector<double> (frames, 0.0));
    for (std::size_t o = 0; o < outChannels; ++o)
    {
        const auto b = bias ? r.next() : 0.0;
        for (std::size_t t = 0; t < frames; ++t)
        {
            double sum = b;
            for (std::size_t i = 0; i < in.size(); ++i)
                sum += w[o][i] * in[i][t];
            out[o][t] = sum;
        }
    }
    return out;
}
} // namespace

std::vector<double> waveNet (const nlohmann::json& config, const std::vector<float>& weights,
                             const std::vector<double>& input)
{
    Reader r { weights };
    const auto frames = input.size();
    const Signal condition { input };
    Signal layerInput = condition;
    Signal headSignal;

    for (const auto& a : config.at ("layers"))
    {
        const std::size_t channels = a.at ("channels"), headSize = a.at ("head_size");
        const int kernel = a.at ("kernel_size");
        const bool gated = a.at ("gated");
        const std::string activation = a.at ("activation");
        const std::size_t g = gated ? 2 * channels : channels;

        Signal current = pointwise (r, layerInput, channels, false);
        Signal head = headSignal.empty() ? Signal (channels, std::vector<double> (frames, 0.0)) : headSignal;

        for (const int d : a.at ("dilations"))
        {
            // taps[k][o][i], read output, input, tap.
            std::vector<std::vector<std::vector<double>>> taps (
                static_cast<std::size_t> (kernel), std::vector<std::vector<double>> (g, std::vector<double> (channels)));
            for (std::size_t o = 0; o < g; ++o)
                for (std::size_t i = 0; i < channels; ++i)
                    for (int k = 0; k < kernel; ++k)
                        taps[static_cast<std::size_t> (k)][o][i] = r.next();
            std::vector<double> bias (g), conditionWeight (g);
            for (auto& b : bias)
                b = r.next();
            for (auto& c : conditionWeight)
                c = r.next();

            Signal z (g, std::vector<double> (frames, 0.0));
            for (std::size_t o = 0; o < g; ++o)
                for (std::size_t t = 0; t < frames; ++t)
                {
                    double sum = bias[o] + conditionWeight[o] * input[t];
                    for (int k = 0; k < kernel; ++k)
                    {
                        const auto source = static_cast<long> (t) + static_cast<long> (k + 1 - kernel) * d;
                        if (source < 0)
                            continue; // silence before the first frame
                        for (std::size_t i = 0; i < channels; ++i)
                            sum += taps[static_cast<std::size_t> (k)][o][i] * current[i][static_cast<std::size_t> (source)];
                    }
                    z[o][t] = sum;
                }

            Signal activated (channels, std::vector<double> (frames));
            for (std::size_t o = 0; o < channels; ++o)
                for (std::size_t t = 0; t < frames; ++t)
                    activated[o][t] = gated ? activate (activation, z[o][t]) * activate ("Sigmoid", z[o + channels][t])
                                            : activate (activation, z[o][t]);

            for (std::size_t o = 0; o < channels; ++o)
                for (std::size_t t = 0; t < frames; ++t)
                    head[o][t] += activated[o][t];

            const auto residual = pointwise (r, activated, channels, true);
            for (std::size_t o = 0; o < channels; ++o)
                for (std::size_t t = 0; t < frames; ++t)
                    current[o][t] += residual[o][t];
        }

        headSignal = pointwise (r, head, headSize, a.at ("head_bias").get<bool>());
        layerInput = current;
    }

    const auto headScale = r.next();
    if (r.position != weights.size())
        throw std::invalid_argument ("reference: weight count mismatch");

    std::vector<double> output (frames);
    for (std::size_t t = 0; t < frames; ++t)
        output[t] = headSignal[0][t] * headScale;
    return output;
}
} // namespace reference

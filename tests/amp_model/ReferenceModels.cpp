/*
 * Computes WaveNet, linear, ConvNet and LSTM outputs over the whole input at once in double
 * precision. Each model reads its weights from the flat list through one cursor, in exactly the
 * order its loops visit them, so the read order defines the expected weight layout. Every model
 * except linear throws invalid_argument if weights remain after the last read, and running short
 * throws out_of_range from the cursor. Frames before the start of the input count as silence.
 */
#include "amp_model/ReferenceModels.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace reference
{
namespace
{
using Signal = std::vector<std::vector<double>>; // [channel][frame]

// Holds the list by reference, so the weights must outlive it; at() throws std::out_of_range once
// the list is used up.
struct Reader
{
    const std::vector<float>& weights;
    std::size_t position = 0;
    double next() { return weights.at (position++); }
};

// Looks the activation up by name on each call; an unknown name throws invalid_argument.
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
    // Requires at least one input channel; the frame count is taken from the first.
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
    // The raw input, kept as a single channel, is both the first array's input and the condition
    // added in every layer.
    const Signal condition { input };
    Signal layerInput = condition;
    Signal headSignal;

    for (const auto& a : config.at ("layers"))
    {
        const std::size_t channels = a.at ("channels"), headSize = a.at ("head_size");
        const int kernel = a.at ("kernel_size");
        const bool gated = a.at ("gated");
        const std::string activation = a.at ("activation");
        // Gated layers produce twice the channels: the first half goes through the activation, the
        // second half through a sigmoid gate.
        const std::size_t g = gated ? 2 * channels : channels;

        // Input mixer without bias, from this array's input channels to its channels.
        Signal current = pointwise (r, layerInput, channels, false);
        // The first array starts its head sum at zero; later arrays start from the previous
        // array's head output, which needs that array's head_size to equal these channels.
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
                    // Each output row adds its own weight times the raw input sample.
                    double sum = bias[o] + conditionWeight[o] * input[t];
                    for (int k = 0; k < kernel; ++k)
                    {
                        // The last tap reads the current frame. With kernel 3 and dilation 2 at t
                        // = 5, taps k = 0, 1, 2 read frames 1, 3 and 5; at t = 1 the first two are
                        // skipped.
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

            // The head collects each layer's activation before the residual mix.
            for (std::size_t o = 0; o < channels; ++o)
                for (std::size_t t = 0; t < frames; ++t)
                    head[o][t] += activated[o][t];

            // Residual mix with bias, added to the running signal, so the next dilation reads the
            // updated values.
            const auto residual = pointwise (r, activated, channels, true);
            for (std::size_t o = 0; o < channels; ++o)
                for (std::size_t t = 0; t < frames; ++t)
                    current[o][t] += residual[o][t];
        }

        // Each array mixes its head sum down to head_size rows, with a bias only if head_bias is
        // set.
        headSignal = pointwise (r, head, headSize, a.at ("head_bias").get<bool>());
        layerInput = current;
    }

    // The very last weight is the head scale.
    const auto headScale = r.next();
    if (r.position != weights.size())
        throw std::invalid_argument ("reference: weight count mismatch");

    std::vector<double> output (frames);
    for (std::size_t t = 0; t < frames; ++t)
        output[t] = headSignal[0][t] * headScale;
    return output;
}
std::vector<double> linear (const nlohmann::json& config, const std::vector<float>& weights, const std::vector<double>& input)
{
    // weights[0..field-1] are taps, weights[0] on the current sample; the bias sits at index
    // field. No check that weights end there.
    const int field = config.at ("receptive_field");
    const bool bias = config.at ("bias");
    std::vector<double> output (input.size());
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        double sum = bias ? weights.at (static_cast<std::size_t> (field)) : 0.0;
        // Stops at the first frame: with field 3 at n = 1 the sum is w0·x1 + w1·x0.
        for (int j = 0; j < field && static_cast<std::size_t> (j) <= n; ++j)
            sum += weights[static_cast<std::size_t> (j)] * input[n - static_cast<std::size_t> (j)];
        output[n] = sum;
    }
    return output;
}

std::vector<double> convNet (const nlohmann::json& config, const std::vector<float>& weights, const std::vector<double>& input)
{
    Reader r { weights };
    const std::size_t channels = config.at ("channels");
    const bool batchnorm = config.at ("batchnorm");
    const std::string activation = config.at ("activation");
    const auto frames = input.size();
    Signal values { input };

    // Each layer is a two-tap convolution: tap 0 reads frame t − d, tap 1 the current frame.
    for (const int d : config.at ("dilations"))
    {
        // The first layer has one input channel, later layers have channels.
        const auto in = values.size();
        std::vector<std::vector<std::vector<double>>> w (channels, std::vector<std::vector<double>> (in, std::vector<double> (2)));
        for (auto& o : w)
            for (auto& i : o)
                for (auto& k : i)
                    k = r.next();
        // Batch norm folds into scale and shift with zero bias; without it scale is 1 and shift 0.
        std::vector<double> bias (channels, 0.0), scale (channels, 1.0), shift (channels, 0.0);
        if (! batchnorm)
            for (auto& b : bias)
                b = r.next();
        else
        {
            std::vector<double> mean (channels), variance (channels), weight (channels), beta (channels);
            // Per layer: all means, then variances, weights and betas, then one shared epsilon.
            for (auto* v : { &mean, &variance, &weight, &beta })
                for (auto& e : *v)
                    e = r.next();
            const auto epsilon = r.next();
            for (std::size_t c = 0; c < channels; ++c)
            {
                scale[c] = weight[c] / std::sqrt (epsilon + variance[c]);
                shift[c] = beta[c] - mean[c] * scale[c];
            }
        }

        Signal next (channels, std::vector<double> (frames));
        for (std::size_t o = 0; o < channels; ++o)
            for (std::size_t t = 0; t < frames; ++t)
            {
                double sum = bias[o];
                for (std::size_t i = 0; i < in; ++i)
                {
                    if (t >= static_cast<std::size_t> (d))
                        sum += w[o][i][0] * values[i][t - static_cast<std::size_t> (d)];
                    sum += w[o][i][1] * values[i][t];
                }
                next[o][t] = activate (activation, sum * scale[o] + shift[o]);
            }
        values = next;
    }

    // One head weight per channel, then a single head bias.
    std::vector<double> head (channels);
    for (auto& h : head)
        h = r.next();
    const auto headBias = r.next();
    if (r.position != weights.size())
        throw std::invalid_argument ("reference: weight count mismatch");

    std::vector<double> output (frames);
    for (std::size_t t = 0; t < frames; ++t)
    {
        double sum = headBias;
        for (std::size_t c = 0; c < channels; ++c)
            sum += head[c] * values[c][t];
        output[t] = sum;
    }
    return output;
}

std::vector<double> lstm (const nlohmann::json& config, const std::vector<float>& weights, const std::vector<double>& input)
{
    Reader r { weights };
    const int layers = config.at ("num_layers");
    const std::size_t h = config.at ("hidden_size");
    struct Cell
    {
        std::vector<std::vector<double>> w;
        std::vector<double> b, hidden, cell;
    };
    std::vector<Cell> cells (static_cast<std::size_t> (layers));
    for (std::size_t l = 0; l < cells.size(); ++l)
    {
        // Only the first layer takes input_size inputs; the others take the previous hidden state.
        const std::size_t in = l == 0 ? static_cast<std::size_t> (config.at ("input_size")) : h;
        auto& c = cells[l];
        // 4h rows by (inputs + h) columns, read row by row; each row mixes the input followed by
        // the hidden state.
        c.w.assign (4 * h, std::vector<double> (in + h));
        for (auto& row : c.w)
            for (auto& v : row)
                v = r.next();
        // The bias gets 4h values, hidden and cell h each; all three, including the starting
        // hidden and cell state, are then read from the list in that order.
        for (auto* v : { &c.b, &c.hidden, &c.cell })
            v->resize (v == &c.b ? 4 * h : h);
        for (auto* v : { &c.b, &c.hidden, &c.cell })
            for (auto& e : *v)
                e = r.next();
    }
    std::vector<double> head (h);
    for (auto& e : head)
        e = r.next();
    const auto headBias = r.next();
    if (r.position != weights.size())
        throw std::invalid_argument ("reference: weight count mismatch");

    auto sigma = [] (double x) { return 1.0 / (1.0 + std::exp (-x)); };
    std::vector<double> output (input.size());
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        // The input is rounded to float before use.
        std::vector<double> x { static_cast<double> (static_cast<float> (input[n])) };
        // With no layers the rounded input passes straight through.
        if (cells.empty())
        {
            output[n] = x[0];
            continue;
        }
        for (auto& c : cells)
        {
            std::vector<double> joined = x;
            joined.insert (joined.end(), c.hidden.begin(), c.hidden.end());
            std::vector<double> g (4 * h);
            for (std::size_t row = 0; row < 4 * h; ++row)
            {
                g[row] = c.b[row];
                for (std::size_t col = 0; col < joined.size(); ++col)
                    g[row] += c.w[row][col] * joined[col];
            }
            // Rows 0..h−1 scale the candidate from rows 2h..3h−1, and rows h..2h−1 scale the
            // previous cell value; rows 3h..4h−1 then scale tanh of the new cell into the hidden
            // state.
            for (std::size_t k = 0; k < h; ++k)
                c.cell[k] = sigma (g[k]) * std::tanh (g[2 * h + k]) + sigma (g[h + k]) * c.cell[k];
            for (std::size_t k = 0; k < h; ++k)
                c.hidden[k] = sigma (g[3 * h + k]) * std::tanh (c.cell[k]);
            // Each layer's hidden state is the next layer's input; hidden and cell persist across
            // frames.
            x = c.hidden;
        }
        double y = headBias;
        for (std::size_t k = 0; k < h; ++k)
            y += head[k] * x[k];
        output[n] = y;
    }
    return output;
}
} // namespace reference

// Every file the plug-in embeds must be accepted as it is: a rejected model makes the
// processor's construction fail, a malformed impulse response plays wrongly.
#include "ModelFileReader.h"

#include "amp_model/ModelFactory.h"
#include "amp_model/WaveNet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const std::string resourcesDir = VANTREL_RESOURCES_DIR;

using test_support::allModels;
using test_support::ModelCase;
using test_support::modelFileName;
} // namespace

class ShippedModel : public ::testing::TestWithParam<ModelCase>
{
};

TEST_P (ShippedModel, LoadsThroughTheFactoryWithTheShippedShape)
{
    const auto [amp, gain] = GetParam();
    const auto path = resourcesDir + "/models/" + modelFileName (amp, gain);
    const auto description = test_support::readModelFile (path);

    EXPECT_EQ (description.version, "0.5.3");
    EXPECT_EQ (description.architecture, "WaveNet");
    EXPECT_EQ (description.expectedSampleRate, 48000.0);
    // 13802 is the count walkLayout in ModelFileWriter.cpp gives for shippedWaveNetConfig; a
    // mismatch stops the test before the factory sees the weights.
    ASSERT_EQ (description.weights.size(), 13802u) << path;
    // The gain stored in the file's metadata must match the gain in its file name.
    EXPECT_DOUBLE_EQ (description.metadata.at ("gain").get<double>(), gain);
    ASSERT_TRUE (description.metadata.at ("loudness").is_number());

    auto model = createAmpModel (description);
    // Null when the factory built a model of another type.
    ASSERT_NE (dynamic_cast<neural::wavenet::WaveNet*> (model.get()), nullptr);
    EXPECT_EQ (model->getWarmUpSampleCount(), 4093);
    EXPECT_TRUE (model->hasLoudness());
    EXPECT_DOUBLE_EQ (model->getLoudness(), description.metadata.at ("loudness").get<double>());

    // A plucked-string-like burst must come out finite and not silent.
    std::vector<double> block (512), out (512);
    // Amplitude 0.3 decaying by e^-0.004 per sample, so the envelope at the last of the 512
    // samples is about 0.13 times its start.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 0.3 * std::sin (0.0288 * static_cast<double> (i)) * std::exp (-0.004 * static_cast<double> (i));
    model->process (block.data(), out.data(), static_cast<int> (block.size()));
    model->finishBlock (static_cast<int> (block.size()));
    double energy = 0.0;
    for (double v : out)
    {
        // Stops at the first non-finite sample instead of adding it to the energy.
        ASSERT_TRUE (std::isfinite (v));
        energy += v * v;
    }
    EXPECT_GT (energy, 0.0);
}

INSTANTIATE_TEST_SUITE_P (AllGains, ShippedModel, ::testing::ValuesIn (allModels()),
                          [] (const auto& testInfo) {
                              // gain × 10 is exact for every half step, so gain 1.5 gives
                              // Amp1Gain15 and the 38 names stay distinct.
                              return "Amp" + std::to_string (testInfo.param.amp) + "Gain"
                                     + std::to_string (static_cast<int> (testInfo.param.gain * 10));
                          });

class FactoryImpulseResponse : public ::testing::TestWithParam<int>
{
};

TEST_P (FactoryImpulseResponse, HasTheFactoryForm)
{
    const int index = GetParam();
    const auto path = resourcesDir + "/impulse_responses/Vantrel_" + std::to_string (index) + ".bin";
    std::ifstream in (path, std::ios::binary);
    ASSERT_TRUE (in.good()) << path;
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());

    // These four files hold 24001 samples after the 8-byte rate and the others 24000: 8 + 4 ×
    // 24001 = 96012, 8 + 4 × 24000 = 96008.
    const bool longOne = index == 3 || index == 8 || index == 12 || index == 13;
    ASSERT_EQ (bytes.size(), longOne ? 96012u : 96008u);

    double rate = 0.0;
    // The first 8 bytes are the rate as a double in host byte order.
    std::memcpy (&rate, bytes.data(), sizeof rate);
    EXPECT_EQ (rate, 48000.0);

    const std::size_t count = (bytes.size() - 8) / 4;
    double energy = 0.0, energyUsed = 0.0;
    for (std::size_t i = 0; i < count; ++i)
    {
        float s = 0.0f;
        std::memcpy (&s, bytes.data() + 8 + 4 * i, sizeof s);
        // Multiplying by 2^23 turns a 24-bit sample into a whole number: 0.5 gives 4194304, while
        // a value with finer bits keeps a fraction.
        const double scaled = static_cast<double> (s) * 8388608.0;
        ASSERT_EQ (scaled, std::round (scaled)) << "sample " << i << " is not a 24-bit value";
        // The range [-2^23, 2^23) rejects 1.0 but accepts -1.0.
        ASSERT_GE (scaled, -8388608.0);
        ASSERT_LT (scaled, 8388608.0);
        energy += static_cast<double> (s) * s;
        if (i < 8192)
            energyUsed += static_cast<double> (s) * s;
    }
    // The convolver keeps only the first 8192 taps: nearly all of the response must lie there.
    ASSERT_GT (energy, 0.0);
    // More than 99% of the energy must lie in the first 8192 of the 24000 or so samples.
    EXPECT_GT (energyUsed / energy, 0.99);
}

// The range is end-exclusive, so files 1 to 18 are checked.
INSTANTIATE_TEST_SUITE_P (AllIndices, FactoryImpulseResponse, ::testing::Range (1, 19));

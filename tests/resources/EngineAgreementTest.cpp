// The trainer's PyTorch model and our engine must compute the same function from the same
// file: otherwise every shipped model sounds different from what it was trained to be.
#include "ModelFileReader.h"

#include "amp_model/ModelFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::string fixtureDir = std::string (VANTREL_TEST_DATA_DIR) + "/resources/";

std::vector<float> readFloats (const std::string& path)
{
    std::ifstream in (path, std::ios::binary | std::ios::ate);
    EXPECT_TRUE (in.good()) << path;
    const auto bytes = static_cast<std::size_t> (in.tellg());
    std::vector<float> values (bytes / sizeof (float));
    in.seekg (0);
    in.read (reinterpret_cast<char*> (values.data()), static_cast<std::streamsize> (values.size() * sizeof (float)));
    return values;
}

// Runs the clip in blocks cycling through the given sizes, as a host would.
std::vector<double> runInBlocks (neural::DSP& model, const std::vector<float>& clip, const std::vector<int>& blockSizes)
{
    std::vector<double> in (clip.begin(), clip.end());
    std::vector<double> out (clip.size(), 0.0);
    std::size_t pos = 0;
    for (std::size_t b = 0; pos < in.size(); ++b)
    {
        const int n = std::min (blockSizes[b % blockSizes.size()], static_cast<int> (in.size() - pos));
        model.process (in.data() + pos, out.data() + pos, n);
        model.finishBlock (n);
        pos += static_cast<std::size_t> (n);
    }
    return out;
}
} // namespace

class EngineAgreement : public ::testing::TestWithParam<std::vector<int>>
{
};

TEST_P (EngineAgreement, EngineMatchesTrainerOutput)
{
    const auto input = readFloats (fixtureDir + "input.f32");
    const auto expected = readFloats (fixtureDir + "expected.f32");
    ASSERT_EQ (input.size(), expected.size());
    ASSERT_GE (input.size(), 4096u);

    // A near-silent reference would let any model pass.
    float peak = 0.0f;
    for (float v : expected)
        peak = std::max (peak, std::abs (v));
    ASSERT_GT (peak, 0.05f);

    auto model = createAmpModel (test_support::readModelFile (fixtureDir + "model.json"));
    const auto output = runInBlocks (*model, input, GetParam());

    double worst = 0.0;
    std::size_t worstAt = 0;
    for (std::size_t i = 0; i < output.size(); ++i)
    {
        const double err = std::abs (output[i] - static_cast<double> (expected[i]));
        if (err > worst)
        {
            worst = err;
            worstAt = i;
        }
    }
    EXPECT_LE (worst, 1e-5) << "largest difference at frame " << worstAt;
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, EngineAgreement,
                          ::testing::Values (std::vector<int> { 128 },
                                             std::vector<int> { 1, 7, 480, 1000, 64 },
                                             std::vector<int> { 8192 }));

// Every shipped model, shared by all instances of a process, must play exactly as a model of its
// own built the old way: the same output bit for bit at each kernel level, for the first copy
// to play, for a second copy after the first has played (the shared part is never written) and
// for a copy that rested and woke again (it starts afresh from the warmed-up state).
#include "ModelFileReader.h"

#include "amp_model/ModelFactory.h"
#include "amp_model/SharedModel.h"
#include "dsp/KernelLevel.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ModelCase
{
    int amp;
    double gain;
};

std::vector<ModelCase> allModels()
{
    std::vector<ModelCase> cases;
    for (int amp = 1; amp <= 2; ++amp)
        for (int step = 0; step < 19; ++step)
            cases.push_back ({ amp, 1.0 + 0.5 * step });
    return cases;
}

std::string modelPath (const ModelCase& c)
{
    char text[64];
    std::snprintf (text, sizeof text, "/models/AMP%d-GAIN%.1f.wav.json", c.amp, c.gain);
    return std::string (VANTREL_RESOURCES_DIR) + text;
}

// A third of a second of guitar in host-like blocks, past the first rewind of every history.
std::vector<double> play (neural::DSP& model)
{
    const auto phrase = test_support::makeGuitarPhrase (48000.0, 16000);
    const std::vector<double> input (phrase.begin(), phrase.end());
    const int blocks[] = { 128, 1, 517, 2048, 3, 128 };
    std::vector<double> output (input.size());
    std::size_t start = 0;
    for (std::size_t b = 0; start < input.size(); ++b)
    {
        const auto n = std::min<std::size_t> ((std::size_t) blocks[b % std::size (blocks)], input.size() - start);
        model.process (input.data() + start, output.data() + start, (int) n);
        model.finishBlock ((int) n);
        start += n;
    }
    return output;
}

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}
} // namespace

class SharedShippedModel : public ::testing::TestWithParam<ModelCase>
{
protected:
    void TearDown() override { kernels::forceLevel (kernels::supportedLevel()); }
};

TEST_P (SharedShippedModel, PlaysBitForBitAsAModelOfItsOwnAtEveryKernelLevel)
{
    const auto description = test_support::readModelFile (modelPath (GetParam()));
    for (const auto level : kernels::allLevels)
    {
        if (! kernels::forceLevel (level))
            continue;
        SCOPED_TRACE (kernels::levelName (level));

        auto own = createAmpModel (description);
        const auto expected = play (*own);

        const neural::SharedModel shared (description);
        ASSERT_TRUE (shared.sharesWeights());
        auto first = shared.makeModel();
        auto second = shared.makeModel();
        ASSERT_TRUE (first->isResting());

        first->wake();
        EXPECT_TRUE (sameBits (play (*first), expected)) << "the first copy to play";
        second->wake();
        EXPECT_TRUE (sameBits (play (*second), expected)) << "a copy woken after another played";
        first->rest();
        EXPECT_TRUE (first->isResting());
        first->wake();
        EXPECT_TRUE (sameBits (play (*first), expected)) << "a copy that rested and woke again";
    }
}

INSTANTIATE_TEST_SUITE_P (AllShippedModels, SharedShippedModel, ::testing::ValuesIn (allModels()),
                          [] (const ::testing::TestParamInfo<ModelCase>& param) {
                              return "Amp" + std::to_string (param.param.amp) + "Gain"
                                     + std::to_string ((int) (param.param.gain * 10.0));
                          });

// Every shipped model, shared by all instances of a process, must play exactly as a model of its
// own built the old way: the same output bit for bit at each kernel level, for the first copy
// to play, for a second copy after the first has played (the shared part is never written) and
// for a copy that rested and woke again (it starts afresh from the warmed-up state).
#include "ModelFileReader.h"

#include "amp_model/ModelFactory.h"
#include "amp_model/SharedModel.h"
#include "amp_model/TestSignals.h"
#include "dsp/KernelLevel.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using test_support::allModels;
using test_support::ModelCase;

std::string modelPath (const ModelCase& c)
{
    return std::string (VANTREL_RESOURCES_DIR) + "/models/" + test_support::modelFileName (c.amp, c.gain);
}

// A third of a second of guitar in host-like blocks, past the first rewind of every history.
std::vector<double> play (neural::DSP& model)
{
    const auto phrase = test_support::makeGuitarPhrase (48000.0, 16000);
    return test_signals::runInBlocks (model, { phrase.begin(), phrase.end() }, { 128, 1, 517, 2048, 3, 128 });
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

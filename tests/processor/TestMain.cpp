// main of the processor test binaries: JUCE's message manager for the binary's lifetime, and
// HOME and TMPDIR in a fresh temporary folder so no test touches the user's files (each test
// then gets a folder of its own inside it).
#include "ProcessorFixture.h"
#include "support/PrivateHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const test_support::PrivateHome home ("vantrel-test");
    if (! home.wasCreated())
        return 2;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}

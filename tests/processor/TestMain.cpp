// main of the processor test binaries: JUCE's message manager for the binary's lifetime, and
// the user's folders in a fresh scratch folder so no test touches the user's files (each test
// then gets a folder of its own inside it).
#include "ProcessorFixture.h"
#include "support/ScratchUserFolders.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const auto root = test_support::useScratchUserFolders ("test");
    if (root == juce::File())
        return 2;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    root.deleteRecursively();
    return result;
}

#pragma once

#include "support/PrivateHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace test_support
{
// The body of a test binary's main: HOME and TMPDIR in a private folder, JUCE's message manager
// for the binary's lifetime, then every test.
inline int runTestsWithJuce (int argc, char** argv, const char* purpose)
{
    const PrivateHome home (purpose);
    if (! home.wasCreated())
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
} // namespace test_support

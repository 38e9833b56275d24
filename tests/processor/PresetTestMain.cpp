// Test entry for the preset binaries: HOME and TMPDIR point at a fresh folder of this process, so
// the preset folder (under the documents folder) and the temporary folder are the test's own.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace
{
std::string makePrivateRoot()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/vantrel-presets-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a private test folder");

    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto root = makePrivateRoot();
    const juce::File rootFolder (root);
    rootFolder.getChildFile ("home").createDirectory();
    rootFolder.getChildFile ("tmp").createDirectory();
    setenv ("HOME", (root + "/home").c_str(), 1);
    setenv ("TMPDIR", (root + "/tmp").c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    rootFolder.deleteRecursively();
    return result;
}

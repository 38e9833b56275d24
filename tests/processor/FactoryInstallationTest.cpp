// A real processor installs the factory presets while it is constructed.
#include "ProcessorFixture.h"

#include "processor/FactoryPresets.h"
#include "processor/PresetManager.h"

#include <gtest/gtest.h>

namespace
{

TEST (FactoryInstallation, ANewProcessorInstallsEveryFactoryPreset)
{
    // FreshHomeFolder gives the test a home folder with no presets in it, which the assertion
    // below relies on.
    const FreshHomeFolder home;
    const auto folder = Service::PresetManager::defaultPresetDirectory();
    const auto temporaryFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    ASSERT_FALSE (folder.exists());

    auto processor = std::make_unique<EqAudioProcessor>();

    juce::StringArray installed;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        installed.add (file.getFileName());
    // Both lists are sorted the same way, so the order in which the folder returns its files does
    // not matter.
    installed.sort (false);

    juce::StringArray expected;
    for (const char* name : factoryPresetNames)
        expected.add (juce::String (name) + ".preset");
    expected.sort (false);
    EXPECT_EQ (installed, expected);

    for (const char* name : factoryPresetNames)
    {
        SCOPED_TRACE (name);
        const auto text = folder.getChildFile (juce::String (name) + ".preset").loadFileAsString();
        // Each preset file starts with the XML declaration, a blank line in CRLF line endings, and
        // then the Gravelund root element.
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Gravelund"));
        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        // The preset files carry no presetName attribute, while the processor's own state does
        // name the preset.
        EXPECT_FALSE (xml->hasAttribute ("presetName"));
        EXPECT_GE (xml->getNumChildElements(), 10);
    }

    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto state = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("presetName"), "Sunset Rebel");

    // Nothing is staged in the shared temporary folder.
    EXPECT_EQ (temporaryFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

} // namespace

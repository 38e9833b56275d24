#include "processor/FactoryPresetInstallation.h"

#include "processor/FactoryPresets.h"
#include "processor/PresetManager.h"
#include "processor/StateDocument.h"

#include <BinaryData.h>

void installFactoryPreset (Service::PresetManager& presetManager, int number)
{
    const juce::String name = number >= 1 && number <= factoryPresetCount
                                  ? juce::String (factoryPresetNames[number - 1])
                                  : juce::String();

    const auto resourceName = "_" + juce::String (number) + "_preset";
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size);

    if (data == nullptr || size <= 0)
        return;

    // Parsed straight from the embedded bytes: nothing passes through the shared temporary
    // folder, where another user could have planted a file of the same name.
    auto xml = parseStateDocument (data, (size_t) size);

    if (xml == nullptr)
    {
        juce::Logger::writeToLog ("Error: factory preset " + resourceName + " is not a preset document");
        return;
    }

    presetManager.savePresetXml (name, std::move (xml));
}

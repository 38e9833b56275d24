/*
 * Builds the standalone audio settings dialog: a device selector and a mute-input toggle bound to
 * a caller's value, drawn with a borrowed look-and-feel that the destructor detaches again.
 */
#include "editor/SettingsPanel.h"

namespace
{
constexpr juce::uint32 dialogBackground = 0xff050505;
}

SettingsPanel::SettingsPanel (juce::AudioDeviceManager& deviceManager, juce::Value& shouldMuteInput,
                              juce::LookAndFeel* dialogLookAndFeel)
    : deviceSelector (deviceManager, 0, 2, 0, 2, false, false, false, false)
{
    // The toggle and the caller's value now share one underlying value, so clicks mute the input
    // directly and outside changes move the toggle.
    muteToggle.getToggleStateValue().referTo (shouldMuteInput);
    muteToggle.setLookAndFeel (dialogLookAndFeel);
    deviceSelector.setLookAndFeel (dialogLookAndFeel);

    addAndMakeVisible (muteToggle);
    addAndMakeVisible (deviceSelector);
    addAndMakeVisible (muteLabel);
    muteLabel.attachToComponent (&muteToggle, true);

    setSize (500, 400);
}

SettingsPanel::~SettingsPanel()
{
    // The look-and-feel belongs to the editor, which may go first.
    muteToggle.setLookAndFeel (nullptr);
    deviceSelector.setLookAndFeel (nullptr);
}

void SettingsPanel::resized()
{
    auto r = getLocalBounds().reduced (10);
    auto top = r.removeFromTop (30);
    // At the 500 by 400 size the top row is 480 wide; the toggle takes its right 300, inset to 290
    // by 20, leaving the left 180 for the label attached beside it.
    muteToggle.setBounds (top.removeFromRight (300).reduced (5));
    r.removeFromTop (5);
    deviceSelector.setBounds (r);
}

void SettingsPanel::launch (juce::AudioDeviceManager& deviceManager, juce::Value& shouldMuteInput,
                            juce::LookAndFeel* lookAndFeel)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new SettingsPanel (deviceManager, shouldMuteInput, lookAndFeel));
    options.dialogTitle = juce::translate ("Settings");
    options.dialogBackgroundColour = juce::Colour (dialogBackground);
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.launchAsync();
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{

// The preset bar's text controls: plain text scaled to the control's height. Sets no colours;
// its owner does.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Button
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    // PopupMenu
    juce::Font getPopupMenuFont() override;
    // ComboBox
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    // Height of the combo box whose font was asked for last: a popup menu knows nothing of the
    // box that opened it, so its items follow the box laid out last.
    float lastComboHeight = 0.0f;
};

} // namespace Gui

// The impulse-response controls and the audio settings dialog: white outlines on see-through
// boxes, so the artwork behind shows, with bold text scaled to the control's height.
class CustomLookAndFeel1 : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel1();

    // Button
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    // PopupMenu
    juce::Font getPopupMenuFont() override;
    // ComboBox
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    // Label
    juce::Font getLabelFont (juce::Label& label) override;

    float lastComboHeight = 0.0f;
};

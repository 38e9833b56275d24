/*
 * Text sizes follow the control's height through EditorFonts. Each look records the height of the
 * combo box whose font it gave last, so the popup menu it opens sizes its items to match.
 * CustomLookAndFeel1 also draws buttons and combo boxes as white rounded outlines, with a drawn
 * arrow.
 */
#include "editor/LookAndFeels.h"

#include "editor/EditorFonts.h"

namespace
{
// The outlined box shared by CustomLookAndFeel1's buttons and combo boxes.
void drawOutlinedBox (juce::Graphics& g, float width, float height)
{
    static constexpr float cornerSize = 5.0f;
    static constexpr float outlineThickness = 2.5f;
    const juce::Rectangle<float> area (0.0f, 0.0f, width, height);

    g.setColour (juce::Colours::transparentBlack);
    // A transparent black fill leaves the pixels behind unchanged, so only the white outline
    // shows.
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (area, cornerSize, outlineThickness);
}
} // namespace

namespace Gui
{

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return EditorFonts::arial (0.5f * (float) buttonHeight);
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // Follows the height recorded by getComboBoxFont: for example, a 30-pixel box gives 15-pixel
    // menu text.
    return EditorFonts::arial (0.5f * lastComboHeight);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Recorded here so that getPopupMenuFont can size the menu of the box asked about last.
    lastComboHeight = (float) box.getHeight();
    return EditorFonts::arial (0.5f * lastComboHeight);
}

} // namespace Gui

CustomLookAndFeel1::CustomLookAndFeel1()
{
    static constexpr juce::uint32 nearBlack = 0xff050505;
    setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (nearBlack));
    setColour (juce::ListBox::backgroundColourId, juce::Colour (nearBlack));
}

void CustomLookAndFeel1::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                               bool)
{
    drawOutlinedBox (g, (float) button.getWidth(), (float) button.getHeight());
}

juce::Font CustomLookAndFeel1::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return EditorFonts::arial (0.55f * (float) buttonHeight, true);
}

juce::Font CustomLookAndFeel1::getPopupMenuFont()
{
    return EditorFonts::arial (0.6f * lastComboHeight, true);
}

void CustomLookAndFeel1::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                       int buttonW, int buttonH, juce::ComboBox&)
{
    drawOutlinedBox (g, (float) width, (float) height);

    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrow;
    // A downward triangle inside the button area: a 20x20 button at (100,0) spans x 106 to 114 at
    // y 8, down to its point at (110,12).
    arrow.addTriangle (bx + 0.3f * bw, by + 0.4f * bh, bx + 0.7f * bw, by + 0.4f * bh, bx + 0.5f * bw, by + 0.6f * bh);
    g.setColour (juce::Colours::white);
    g.fillPath (arrow);
}

juce::Font CustomLookAndFeel1::getComboBoxFont (juce::ComboBox& box)
{
    lastComboHeight = (float) box.getHeight();
    // A 30-pixel box gets 21-pixel bold text, and its menu then gets 18-pixel bold text through
    // getPopupMenuFont.
    return EditorFonts::arial (0.7f * lastComboHeight, true);
}

juce::Font CustomLookAndFeel1::getLabelFont (juce::Label&)
{
    // A fixed height: labels under this look do not scale with their bounds.
    static constexpr float labelHeight = 16.0f;
    return EditorFonts::arial (labelHeight);
}

/*
 * Checks the editor's two look-and-feels and its font helpers by asking them for fonts and colours
 * and by drawing into images and reading pixels back. Font heights are compared with the height of
 * the control they are asked for. The outlined look-and-feel keeps state across calls: the popup
 * menu font follows the last combo box laid out under it, so that test lays boxes out in a set
 * order. Typeface names differ between Windows and other platforms, and the shared helper picks
 * the check for each.
 */
#include "editor/EditorFonts.h"
#include "editor/LookAndFeels.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
constexpr auto sansFamily = "Liberation Sans";

// One look-and-feel with the heights its fonts should have for a combo box of comboHeight, and
// whether the face is bold.
struct FontCase
{
    const char* name;
    std::function<std::unique_ptr<juce::LookAndFeel_V4>()> make;
    float comboHeight, comboFont, popupFont, buttonFont;
    bool bold;
};

// Height must match exactly; the face must be the embedded sans family, in bold or regular style.
void expectEmbeddedSans (const juce::Font& font, float height, bool bold)
{
    EXPECT_FLOAT_EQ (font.getHeight(), height);
    ASSERT_NE (font.getTypefacePtr(), nullptr);
#ifdef _WIN32
    // JUCE's Windows loader names an embedded face by its full name (a bold face "Liberation Sans
    // Bold", a regular one by the family alone) and gives it no style.
    EXPECT_EQ (font.getTypefacePtr()->getName(), bold ? juce::String (sansFamily) + " Bold" : juce::String (sansFamily));
#else
    // Elsewhere the family name stands alone and the weight shows as the style.
    EXPECT_EQ (font.getTypefacePtr()->getName(), sansFamily);
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), bold ? "Bold" : "Regular");
#endif
}
} // namespace

TEST (LookAndFeels, FontsFollowTheControlHeightInTheEmbeddedSansFace)
{
    // The numbers scale with the box: outlined 40 gives 28 and 24, and 25 gives 17.5 and 15, so
    // 0.7 and 0.6 of the height; the preset bar's 20 is half of 40. The button font stays 16.5
    // because the button is always 30 high.
    const FontCase cases[] = {
        { "outlined", [] { return std::make_unique<CustomLookAndFeel1>(); }, 40.0f, 28.0f, 24.0f, 16.5f, true },
        { "preset bar", [] { return std::make_unique<Gui::CustomLookAndFeel>(); }, 40.0f, 20.0f, 20.0f, 15.0f, false },
        { "outlined, small box", [] { return std::make_unique<CustomLookAndFeel1>(); }, 25.0f, 17.5f, 15.0f, 16.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto lookAndFeel = c.make();
        juce::ComboBox box;
        box.setSize (200, (int) c.comboHeight);
        juce::TextButton button;
        button.setSize (80, 30);

        expectEmbeddedSans (lookAndFeel->getComboBoxFont (box), c.comboFont, c.bold);
        expectEmbeddedSans (lookAndFeel->getPopupMenuFont(), c.popupFont, c.bold);
        expectEmbeddedSans (lookAndFeel->getTextButtonFont (button, 30), c.buttonFont, c.bold);
    }
}

TEST (LookAndFeels, PopupMenuFollowsTheComboBoxLaidOutLast)
{
    CustomLookAndFeel1 lookAndFeel;
    juce::ComboBox tall, short_;
    tall.setSize (200, 40);
    short_.setSize (200, 20);
    // No combo box has been laid out yet, so no height has been recorded.
    EXPECT_FLOAT_EQ (lookAndFeel.lastComboHeight, 0.0f);

    // Laying a box out under the look-and-feel asks for its font.
    tall.setLookAndFeel (&lookAndFeel);
    short_.setLookAndFeel (&lookAndFeel);
    // resized is called directly so that the box asks for its font; the popup then gets 0.6 of 20.
    short_.resized();
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 12.0f);
    tall.resized();
    EXPECT_FLOAT_EQ (lookAndFeel.getPopupMenuFont().getHeight(), 24.0f);

    // Both boxes are detached so that neither still refers to the look-and-feel when the test
    // ends.
    tall.setLookAndFeel (nullptr);
    short_.setLookAndFeel (nullptr);
}

TEST (LookAndFeels, OutlinedLabelsUsePlainSixteen)
{
    CustomLookAndFeel1 lookAndFeel;
    juce::Label label;
    expectEmbeddedSans (lookAndFeel.getLabelFont (label), 16.0f, false);
}

TEST (LookAndFeels, DisplayFaceIsTheEmbeddedCondensedFaceWithLowerCase)
{
    const auto font = EditorFonts::display (30.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 30.0f);
    ASSERT_NE (font.getTypefacePtr(), nullptr);
#ifdef _WIN32
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Roboto Condensed Bold"); // its full name, as above
#else
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Roboto Condensed");
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Bold");
#endif
    // Condensed: a caption takes well under the width of the sans face at the same height.
    const auto sansBold = EditorFonts::arial (30.0f, true);
    // At the same height, the condensed caption must be under 90 % as wide as the bold sans one.
    EXPECT_LT (font.getStringWidthFloat ("REVERB"), 0.9f * sansBold.getStringWidthFloat ("REVERB"));

    // "dB" and preset names keep their lower case: each lower-case letter has a glyph of its own,
    // and the short ones stand well below the capitals.
    const auto glyphOf = [&font] (juce::juce_wchar c) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        // Returns -1 when the face maps the character to no glyph at all.
        font.getTypefacePtr()->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        return glyphs.isEmpty() ? -1 : glyphs.getFirst();
    };
    const auto glyphHeight = [&font] (int glyph) {
        juce::Path outline;
        font.getTypefacePtr()->getOutlineForGlyph (glyph, outline);
        // Only the outline's bounding height is used, in the face's own units.
        return outline.getBounds().getHeight();
    };
    struct Letters
    {
        juce::juce_wchar lower, upper;
        bool short_;
    };
    for (const auto letters : { Letters { 'd', 'D', false }, Letters { 'b', 'B', false }, Letters { 'a', 'A', true },
                                Letters { 'e', 'E', true }, Letters { 'r', 'R', true } })
    {
        SCOPED_TRACE (juce::String::charToString (letters.lower));
        const int lower = glyphOf (letters.lower), upper = glyphOf (letters.upper);
        ASSERT_GE (lower, 0);
        // A lower-case letter that shared its capital's glyph would mean the face draws in
        // capitals only.
        EXPECT_NE (lower, upper);
        if (letters.short_)
        {
            // x-height letters must stand below 85 % of their capital's height; d and b have
            // ascenders and skip this check.
            EXPECT_LT (glyphHeight (lower), 0.85f * glyphHeight (upper));
        }
    }
}

TEST (LookAndFeels, OutlinedControlsSetTheirColours)
{
    CustomLookAndFeel1 lookAndFeel;
    EXPECT_EQ (lookAndFeel.findColour (juce::ComboBox::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff050505u);
    EXPECT_EQ (lookAndFeel.findColour (juce::ListBox::backgroundColourId).getARGB(), 0xff050505u);

    // The preset bar's look-and-feel keeps the stock scheme; its owner colours it.
    Gui::CustomLookAndFeel presetBar;
    // Compared with a fresh stock LookAndFeel_V4 rather than with a fixed colour.
    EXPECT_EQ (presetBar.findColour (juce::ComboBox::backgroundColourId),
               juce::LookAndFeel_V4().findColour (juce::ComboBox::backgroundColourId));
}

namespace
{
juce::Image renderButtonBackground (CustomLookAndFeel1& lookAndFeel, juce::TextButton& button, bool over, bool down)
{
    // Cleared to transparent, so any pixel the drawing leaves alone has alpha 0.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);
    lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, over, down);
    return image;
}

// Assumes both images have the same size, as they do when drawn from one button.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (LookAndFeels, OutlinedButtonIsAWhiteOutlineOnASeeThroughBoxInEveryState)
{
    CustomLookAndFeel1 lookAndFeel;
    juce::TextButton button;
    button.setSize (80, 30);

    const auto normal = renderButtonBackground (lookAndFeel, button, false, false);
    // Hover and pressed must give exactly the normal picture: no state is drawn differently.
    EXPECT_TRUE (samePixels (normal, renderButtonBackground (lookAndFeel, button, true, false)));
    EXPECT_TRUE (samePixels (normal, renderButtonBackground (lookAndFeel, button, true, true)));

    // The given colour (red) is ignored: the inside stays clear, the edge is white.
    EXPECT_EQ (normal.getPixelAt (40, 15).getAlpha(), 0);
    const auto edge = normal.getPixelAt (40, 0);
    EXPECT_GT (edge.getAlpha(), 0);
    // Edge pixels may be partly transparent from anti-aliasing, so only the colour is compared, at
    // full alpha.
    EXPECT_EQ (edge.withAlpha ((juce::uint8) 255), juce::Colours::white);
}

TEST (LookAndFeels, OutlinedComboBoxDrawsAWhiteArrowInTheButtonArea)
{
    CustomLookAndFeel1 lookAndFeel;
    juce::ComboBox box;
    box.setSize (200, 40);
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        // The button area is the right-hand 40 pixels, from x 160; the arrow is drawn inside it.
        lookAndFeel.drawComboBox (g, 200, 40, false, 160, 0, 40, 40, box);
    }
    // Arrow from (172, 16) to (188, 16) down to (180, 24): filled at its centre, clear above it.
    EXPECT_EQ (image.getPixelAt (180, 18), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (180, 12).getAlpha(), 0);
    // The middle of the box stays clear, and its top edge carries the outline.
    EXPECT_EQ (image.getPixelAt (100, 20).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (100, 0).getAlpha(), 0);
}

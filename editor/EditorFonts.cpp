#include "editor/EditorFonts.h"

#include "FontData.h"

#include <juce_events/juce_events.h>

namespace EditorFonts
{
namespace
{
// Loaded once on first use; deleted with JUCE's other singletons when the GUI shuts down, so no
// typeface outlives the font engine.
class Typefaces : private juce::DeletedAtShutdown
{
public:
    Typefaces()
        : sans (load (FontData::LiberationSansRegular_ttf, FontData::LiberationSansRegular_ttfSize)),
          sansBold (load (FontData::LiberationSansBold_ttf, FontData::LiberationSansBold_ttfSize)),
          condensed (load (FontData::BebasNeueBold_otf, FontData::BebasNeueBold_otfSize))
    {
    }

    ~Typefaces() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr sans, sansBold, condensed;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Typefaces)

private:
    static juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
};

JUCE_IMPLEMENT_SINGLETON (Typefaces)

juce::Font fromTypeface (const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}
} // namespace

juce::Font arial (float height, bool bold)
{
    auto* typefaces = Typefaces::getInstance();
    return fromTypeface (bold ? typefaces->sansBold : typefaces->sans, height);
}

juce::Font display (float height)
{
    return fromTypeface (Typefaces::getInstance()->condensed, height);
}
} // namespace EditorFonts

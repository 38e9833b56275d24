#include "editor/EditorFonts.h"

#include "FontData.h"

#include <juce_events/juce_events.h>

namespace EditorFonts
{
namespace
{
// Each face is loaded on its first use (a first opening needs only those its first paint
// shows); deleted with JUCE's other singletons when the GUI shuts down, so no typeface outlives
// the font engine.
class Typefaces : private juce::DeletedAtShutdown
{
public:
    ~Typefaces() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr& sans() { return load (sansFace, FontData::LiberationSansRegular_ttf, FontData::LiberationSansRegular_ttfSize); }
    const juce::Typeface::Ptr& sansBold() { return load (sansBoldFace, FontData::LiberationSansBold_ttf, FontData::LiberationSansBold_ttfSize); }
    const juce::Typeface::Ptr& condensed() { return load (condensedFace, FontData::RobotoCondensedBold_ttf, FontData::RobotoCondensedBold_ttfSize); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Typefaces)

private:
    static const juce::Typeface::Ptr& load (juce::Typeface::Ptr& face, const char* data, int size)
    {
        if (face == nullptr)
            face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        return face;
    }

    juce::Typeface::Ptr sansFace, sansBoldFace, condensedFace;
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
    return fromTypeface (bold ? typefaces->sansBold() : typefaces->sans(), height);
}

juce::Font display (float height)
{
    return fromTypeface (Typefaces::getInstance()->condensed(), height);
}
} // namespace EditorFonts

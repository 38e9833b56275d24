// The editor places its images at fixed coordinates and sizes its buttons and dials from the
// images' own pixel sizes, so every image must decode, keep its alpha channel and have exactly
// the size the layout was designed around.
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace
{
struct EditorImage
{
    const char* identifier;
    const char* data;
    int size;
    int width;
    int height;
};

#define VANTREL_IMAGE(id, w, h) \
 EditorImage { #id, BinaryData::id, BinaryData::id##Size, w, h }

const EditorImage editorImages[] = {
    VANTREL_IMAGE (background_png, 980, 980),
    VANTREL_IMAGE (bglight_png, 980, 980),
    VANTREL_IMAGE (buttonbig_png, 406, 409),
    VANTREL_IMAGE (buttonbigir_png, 406, 409),
    VANTREL_IMAGE (rotary_png, 57, 58),
    VANTREL_IMAGE (resize_png, 56, 55),
    VANTREL_IMAGE (resizehover_png, 56, 55),
    VANTREL_IMAGE (settingsgear_png, 53, 52),
    VANTREL_IMAGE (settingsgearhover_png, 53, 52),
    VANTREL_IMAGE (buttonbigdial_png, 499, 500),
    VANTREL_IMAGE (rotarydial_png, 55, 55),
    VANTREL_IMAGE (buttongainoff_png, 108, 69),
    VANTREL_IMAGE (buttongainon_png, 108, 69),
    VANTREL_IMAGE (buttongateoff_png, 104, 63),
    VANTREL_IMAGE (buttongateon_png, 104, 63),
    VANTREL_IMAGE (button_eq_off_png, 105, 66),
    VANTREL_IMAGE (button_eq_on_png, 105, 66),
    VANTREL_IMAGE (button_ir_off_png, 106, 64),
    VANTREL_IMAGE (button_ir_on_png, 106, 64),
    VANTREL_IMAGE (button_fx_off_png, 108, 67),
    VANTREL_IMAGE (button_fx_on_png, 108, 67),
    VANTREL_IMAGE (button_P1_off_png, 108, 69),
    VANTREL_IMAGE (button_P1_on_png, 108, 69),
    VANTREL_IMAGE (button_P2_off_png, 104, 63),
    VANTREL_IMAGE (button_P2_on_png, 104, 63),
    VANTREL_IMAGE (button_P3_off_png, 105, 66),
    VANTREL_IMAGE (button_P3_on_png, 105, 66),
    VANTREL_IMAGE (button_P4_off_png, 106, 64),
    VANTREL_IMAGE (button_P4_on_png, 106, 64),
    VANTREL_IMAGE (button_P5_off_png, 108, 67),
    VANTREL_IMAGE (button_P5_on_png, 108, 67),
};

#undef VANTREL_IMAGE
} // namespace

TEST (EditorImages, EachDecodesWithAlphaAtItsLayoutSize)
{
    ASSERT_EQ (std::size (editorImages), 31u);
    for (const auto& image : editorImages)
    {
        SCOPED_TRACE (image.identifier);
        const auto decoded = juce::ImageFileFormat::loadFrom (image.data, (size_t) image.size);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getWidth(), image.width);
        EXPECT_EQ (decoded.getHeight(), image.height);
        EXPECT_TRUE (decoded.hasAlphaChannel());
    }
}

TEST (EditorImages, AreAlsoFoundByNameLikeEveryOtherResource)
{
    for (const auto& image : editorImages)
    {
        int size = 0;
        EXPECT_EQ (BinaryData::getNamedResource (image.identifier, size), image.data) << image.identifier;
        EXPECT_EQ (size, image.size) << image.identifier;
    }
}

TEST (EditorImages, TheRingsAndKnobFacesLeaveTheValueRingUncovered)
{
    // The dials draw their glowing value ring first and the knob face over it: the face must be
    // see-through beyond the ring's inner edge, or it hides the ring.
    struct Face
    {
        const char* data;
        int size;
        float ringInnerRadius;
    };
    const Face faces[] = {
        { BinaryData::buttonbigdial_png, BinaryData::buttonbigdial_pngSize, 0.96f * 0.5f * 499.0f * (1.0f - 2.0f * 0.093f) },
        { BinaryData::rotarydial_png, BinaryData::rotarydial_pngSize, 0.9f * 0.5f * 55.0f * (1.0f - 2.0f * 0.093f) },
    };
    for (const auto& face : faces)
    {
        const auto image = juce::ImageFileFormat::loadFrom (face.data, (size_t) face.size);
        ASSERT_TRUE (image.isValid());
        const float cx = image.getWidth() * 0.5f, cy = image.getHeight() * 0.5f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                if (std::hypot (x + 0.5f - cx, y + 0.5f - cy) >= face.ringInnerRadius)
                {
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
                }
            }
        // ... and opaque in the middle, where the caption and value are written.
        EXPECT_EQ (image.getPixelAt ((int) cx, (int) cy).getAlpha(), 255);
    }
}

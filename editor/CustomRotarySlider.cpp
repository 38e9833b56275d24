#include "editor/CustomRotarySlider.h"

#include "processor/ParameterLayout.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <cmath>

namespace
{
// The glow: 40 bands that widen outward from the ring while they fade.
struct GlowTables
{
    std::array<float, CustomRotarySlider::glowBands> alpha {};
    std::array<float, CustomRotarySlider::glowBands> spread {};

    GlowTables()
    {
        for (int i = 0; i < CustomRotarySlider::glowBands; ++i)
        {
            alpha[(size_t) i] = (float) (0.95 * std::exp (-0.12 * i));
            spread[(size_t) i] = (float) (0.012 * std::exp (0.06 * i));
        }
    }
};

const GlowTables& glowTables()
{
    static const GlowTables tables;
    return tables;
}

juce::uint8 alphaByte (float alpha)
{
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) std::lround (alpha * 255.0f);
}

bool isGainDial (const juce::String& id)
{
    return id == ParameterId::inputGain || id == ParameterId::outputGain;
}

// Below this the gate is shown as off: the parameter's floor is -100 and -99.9 stored in
// single precision lies just under -99.9.
constexpr double gateOffBelowDb = -99.95;
} // namespace

CustomRotarySlider::CustomRotarySlider (const void* imageData, int imageSize, EqAudioProcessor& p,
                                        juce::AudioProcessorValueTreeState& state, juce::Label* caption,
                                        juce::Label* value)
    : knobImage (juce::ImageFileFormat::loadFrom (imageData, (size_t) imageSize)),
      processor (p),
      valueTreeState (state),
      captionLabel (caption),
      valueLabel (value)
{
    setSliderStyle (juce::Slider::Rotary);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

void CustomRotarySlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float cx = w * 0.5f;
    const float cy = h * 0.5f;

    const auto range = getRange();
    const double p = range.getLength() > 0.0 ? (getValue() - range.getStart()) / range.getLength() : 0.0;

    const float d = 0.093f * w;
    const juce::Rectangle<float> ring (d, d, std::max (0.0f, w - 2.0f * d), std::max (0.0f, h - 2.0f * d));

    startAngle = -0.75 * juce::MathConstants<double>::pi;
    endAngle = 0.75 * juce::MathConstants<double>::pi;
    const double sweep = p * (endAngle - startAngle);
    const float innerProportion = isGainDial (parameterId) ? 0.9f : 0.96f;

    if (sweep > 0.0)
    {
        const auto& tables = glowTables();
        const auto colour = juce::Colour (glowColour);
        for (int i = 0; i < glowBands; ++i)
        {
            juce::Path band;
            band.addPieSegment (ring, (float) startAngle, (float) (startAngle + sweep),
                                innerProportion + tables.spread[(size_t) i]);
            g.setColour (colour.withAlpha (alphaByte (tables.alpha[(size_t) i])));
            g.fillPath (band);
        }

        juce::Path solid;
        solid.addPieSegment (ring, (float) startAngle, (float) (startAngle + sweep), innerProportion);
        g.setColour (colour);
        g.fillPath (solid);
    }

    if (knobImage.isValid())
    {
        const float sx = w / (float) knobImage.getWidth();
        const float sy = h / (float) knobImage.getHeight();
        const auto angle = (float) (startAngle + sweep);
        g.drawImageTransformed (knobImage, juce::AffineTransform::scale (sx, sy).rotated (angle, cx, cy));
    }
}

void CustomRotarySlider::valueChanged()
{
    const double v = getValue();

    if (parameterId == ParameterId::ampGain)
    {
        // The attachment writes the parameter only after this returns; the model choice reads it.
        // Written before the state lock is tried, so the host hears of it at once.
        EqAudioProcessor::setParameterNotifyingHost (valueTreeState, ParameterId::ampGain, (float) v);

        // A change that comes from the parameter runs inside the parameter's listener lock, which
        // a restore on a host thread, holding the state lock, may be waiting for: this thread
        // never waits for the state lock here. Should a restore hold it, the model follows the
        // parameter, which the attachment has written by then, once this message is over.
        const StateLock::ScopedTryLockType lock (processor.getStateLock());
        if (lock.isLocked())
        {
            processor.selectAmpModel();
        }
        else
        {
            juce::MessageManager::callAsync ([dial = juce::Component::SafePointer<CustomRotarySlider> (this)] {
                if (dial != nullptr)
                {
                    const StateLock::ScopedLockType later (dial->processor.getStateLock());
                    dial->processor.selectAmpModel();
                }
            });
        }
    }

    if (captionLabel == nullptr)
        return;

    if (isGainDial (parameterId))
    {
        captionLabel->setText (juce::String (v, 1) + " dB", juce::dontSendNotification);
        return;
    }

    juce::String caption;
    if (parameterId == ParameterId::reverb)
        caption = "REVERB\n";
    else if (parameterId == ParameterId::delayMix)
        caption = "DELAY\n";
    else if (parameterId == ParameterId::eq1)
        caption = "NEUTRALIZE\n";
    else if (parameterId == ParameterId::eq2)
        caption = "VAPORIZE\n";
    else if (parameterId == ParameterId::noiseGate)
        caption = "GATE\n";
    else if (parameterId == ParameterId::ampGain)
        caption = valueTreeState.getRawParameterValue (ParameterId::isAmp1)->load() >= 0.5f ? "GAIN 1\n" : "GAIN 2\n";

    const auto text = caption.isEmpty() ? ValueText {} : formatValueText (caption, (float) v);
    captionLabel->setText (text.caption, juce::dontSendNotification);
    if (valueLabel != nullptr)
        valueLabel->setText (text.value, juce::dontSendNotification);
}

CustomRotarySlider::ValueText CustomRotarySlider::formatValueText (const juce::String& caption, float x)
{
    if (caption == "GAIN 1\n" || caption == "GAIN 2\n")
        return { caption, juce::String (x, 1) };

    if (caption == "REVERB\n" || caption == "DELAY\n")
        return { caption, juce::String ((int) std::lround ((double) x * 100.0)) + "%" };

    if (caption == "GATE\n" && (double) x < gateOffBelowDb)
        return { caption, "OFF" };

    return { caption, juce::String (x, 1) + " dB" };
}

/*
 * Builds the parameter layout that the processor's value tree state is constructed from. Three
 * small helpers each wrap one JUCE parameter type with a version-0 ID, and buildParameterLayout
 * adds every parameter through them in one fixed sequence. The constants in ParameterId supply the
 * IDs, and irSelectionOff bounds the impulse-response choice.
 */
#include "processor/ParameterLayout.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// The range snaps values to multiples of step counted from min: -20 to 20 in steps of 0.1 gives
// 401 values.
void addFloat (Layout& layout, const char* id, const char* name, float min, float max, float step, float def)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                             juce::NormalisableRange<float> (min, max, step), def));
}

// Both bounds are inclusive: 0 to 16 gives 17 choices.
void addInt (Layout& layout, const char* id, const char* name, int min, int max, int def)
{
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 0 }, name, min, max, def));
}

void addBool (Layout& layout, const char* id, const char* name, bool def)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, def));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout()
{
    namespace id = ParameterId;
    Layout layout;

    // The stored equaliser defaults sit a float step or two above the written values; stored
    // states and presets carry them, so they are kept bit for bit.
    const float eq2Default = std::nextafter (std::nextafter (0.9f, 1.0f), 1.0f);
    const float eq1Default = std::nextafter (1.4f, 2.0f);

    // This sequence is the hosts' parameter index order, so inserting a parameter shifts the index
    // of every one after it.
    addFloat (layout, id::inputGain, "Input Gain", -20.0f, 20.0f, 0.1f, 0.0f);
    addFloat (layout, id::outputGain, "Output Gain", -20.0f, 20.0f, 0.1f, 0.0f);
    addFloat (layout, id::eq2, "eq2", -6.0f, 6.0f, 0.1f, eq2Default);
    addFloat (layout, id::eq1, "eq1", -6.0f, 6.0f, 0.1f, eq1Default);
    addFloat (layout, id::reverb, "Reverb", 0.0f, 1.0f, 0.01f, 0.26f);
    addFloat (layout, id::delayMix, "Delay Mix", 0.0f, 1.0f, 0.01f, 0.0f);
    addFloat (layout, id::delayFeedback, "Delay Feedback", 0.0f, 1.0f, 0.01f, 0.3f);
    // The default of 10 lies within the 0 to 16 range.
    addInt (layout, id::delayTiming, "Delay Timing", 0, 16, 10);
    addFloat (layout, id::ampGain, "Amp Gain", 1.0f, 10.0f, 0.1f, 7.0f);
    addFloat (layout, id::boostGain, "Boost Amp Gain", 1.0f, 10.0f, 0.5f, 1.0f);
    addBool (layout, id::isAmp1, "is amp 1", true);
    addBool (layout, id::isEq1, "is eq 1", true);
    addBool (layout, id::isFx1, "is fx 1", false);
    addBool (layout, id::ampSmooth, "Amp Smooth", false);
    // The range ends at irSelectionOff (18), meaning no impulse response, so the default 3 picks a
    // factory one.
    addInt (layout, id::irSelection, "IR Selection", 0, irSelectionOff, 3);
    // Custom choices count from 1, unlike the factory ones, which count from 0.
    addInt (layout, id::customIrSelection, "Custom IR Selection", 1, 100, 1);
    addInt (layout, id::modelId, "Model Index", 0, 100, 0);
    // The range -100 to 0 matches the level meter's floorDb at its low end.
    addFloat (layout, id::noiseGate, "Noise Gate", -100.0f, 0.0f, 0.1f, -72.4f);
    addBool (layout, id::p1State, "P1 State", true);
    addBool (layout, id::p2State, "P2 State", false);
    addBool (layout, id::p3State, "P3 State", false);
    addBool (layout, id::p4State, "P4 State", false);
    addBool (layout, id::p5State, "P5 State", false);
    addBool (layout, id::gainState, "Gain State", false);
    addBool (layout, id::gateState, "Gate State", false);
    addBool (layout, id::eqState, "EQ State", false);
    addBool (layout, id::irVisibility, "IR Visibility", false);
    addBool (layout, id::reverbState, "Reverb State", false);
    addBool (layout, id::delayState, "Delay State", false);
    addBool (layout, id::fxState, "FX State", false);
    addBool (layout, id::backState, "Back State", false);
    return layout;
}

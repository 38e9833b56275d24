/*
 * Checks the processor's fixed frame. It compares the host-facing parameter list against a table,
 * and checks the accepted bus layouts, the identity overrides, the fresh state tree, the meters
 * before any block, and the models and cabinets built during construction. The parameter test
 * walks the table and the processor's parameter list by the same index, so a row's position in the
 * table is the parameter's index for hosts. Every test uses a fresh fixture processor, so values
 * read are the defaults.
 */
#include "ProcessorFixture.h"

#include "processor/StateProperties.h"

#include <cmath>

namespace
{
enum class Kind
{
    floating,
    integer,
    onOff
};

// One expected parameter. min and max are the range ends, step is compared as the interval only
// for floats, and def is the default in plain units, not normalised.
struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    float min, max, step, def;
};

// The hosts' parameter index order.
const ParameterRow parameterTable[] = {
    { "input gain", "Input Gain", Kind::floating, -20, 20, 0.1f, 0 },
    { "output gain", "Output Gain", Kind::floating, -20, 20, 0.1f, 0 },
    { "eq2", "eq2", Kind::floating, -6, 6, 0.1f, 0.90000010f },
    { "eq1", "eq1", Kind::floating, -6, 6, 0.1f, 1.40000010f },
    { "reverb", "Reverb", Kind::floating, 0, 1, 0.01f, 0.26f },
    { "delay mix", "Delay Mix", Kind::floating, 0, 1, 0.01f, 0 },
    { "delay feedback", "Delay Feedback", Kind::floating, 0, 1, 0.01f, 0.3f },
    { "delay timing", "Delay Timing", Kind::integer, 0, 16, 1, 10 },
    { "amp gain", "Amp Gain", Kind::floating, 1, 10, 0.1f, 7 },
    { "boost gain", "Boost Amp Gain", Kind::floating, 1, 10, 0.5f, 1 },
    { "is amp 1", "is amp 1", Kind::onOff, 0, 1, 1, 1 },
    { "is eq 1", "is eq 1", Kind::onOff, 0, 1, 1, 1 },
    { "is fx 1", "is fx 1", Kind::onOff, 0, 1, 1, 0 },
    { "amp smooth", "Amp Smooth", Kind::onOff, 0, 1, 1, 0 },
    { "ir selection", "IR Selection", Kind::integer, 0, 18, 1, 3 },
    { "custom ir selection", "Custom IR Selection", Kind::integer, 1, 100, 1, 1 },
    { "model id", "Model Index", Kind::integer, 0, 100, 1, 0 },
    { "noise gate", "Noise Gate", Kind::floating, -100, 0, 0.1f, -72.4f },
    { "p1 state", "P1 State", Kind::onOff, 0, 1, 1, 1 },
    { "p2 state", "P2 State", Kind::onOff, 0, 1, 1, 0 },
    { "p3 state", "P3 State", Kind::onOff, 0, 1, 1, 0 },
    { "p4 state", "P4 State", Kind::onOff, 0, 1, 1, 0 },
    { "p5 state", "P5 State", Kind::onOff, 0, 1, 1, 0 },
    { "gain state", "Gain State", Kind::onOff, 0, 1, 1, 0 },
    { "gate state", "Gate State", Kind::onOff, 0, 1, 1, 0 },
    { "eq state", "EQ State", Kind::onOff, 0, 1, 1, 0 },
    { "ir visibility", "IR Visibility", Kind::onOff, 0, 1, 1, 0 },
    { "reverb state", "Reverb State", Kind::onOff, 0, 1, 1, 0 },
    { "delay state", "Delay State", Kind::onOff, 0, 1, 1, 0 },
    { "fx state", "FX State", Kind::onOff, 0, 1, 1, 0 },
    { "back state", "Back State", Kind::onOff, 0, 1, 1, 0 },
};

using Frame = ProcessorFixture;
} // namespace

TEST_F (Frame, ParametersStandInTheirFixedOrderWithRangesAndDefaults)
{
    const auto& parameters = processor().getParameters();
    ASSERT_EQ (parameters.size(), (int) std::size (parameterTable));

    for (int index = 0; index < parameters.size(); ++index)
    {
        const auto& row = parameterTable[index];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        // A length limit of 100 is above every name in the table, so the full name comes back.
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_TRUE (parameter->isAutomatable());

        const auto& range = parameter->getNormalisableRange();
        // The ends are compared exactly, because the table's float literals must match the range
        // as declared.
        EXPECT_EQ (range.start, row.min);
        EXPECT_EQ (range.end, row.max);
        EXPECT_EQ (range.skew, 1.0f);
        // The test's processor is fresh: every value is still its default.
        switch (row.kind)
        {
            case Kind::floating:
            {
                auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (range.interval, row.step);
                EXPECT_NEAR (p->get(), row.def, 1.0e-6f); // the parameter state snaps through the normalised range
                break;
            }
            case Kind::integer:
            {
                auto* p = dynamic_cast<juce::AudioParameterInt*> (parameter);
                ASSERT_NE (p, nullptr);
                EXPECT_EQ (p->get(), (int) row.def);
                // An integer range counts both ends. For example, "ir selection" from 0 to 18 has
                // 19 steps, and "delay timing" from 0 to 16 has 17.
                EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (p)->getNumSteps(), (int) (row.max - row.min) + 1);
                break;
            }
            case Kind::onOff:
            {
                auto* p = dynamic_cast<juce::AudioParameterBool*> (parameter);
                ASSERT_NE (p, nullptr);
                // Any nonzero default in the table means on.
                EXPECT_EQ (p->get(), row.def != 0);
                break;
            }
        }
    }
}

TEST_F (Frame, EqualiserDefaultsSitJustAboveTheirWrittenValues)
{
    // The eq1 default is one float step above 1.4f, which is the 1.40000010f in the table. The eq2
    // default is two steps above 0.9f.
    EXPECT_EQ (parameterValue ("eq1"), std::nextafter (1.4f, 2.0f));
    EXPECT_EQ (parameterValue ("eq2"), std::nextafter (std::nextafter (0.9f, 1.0f), 1.0f));
}

TEST_F (Frame, AcceptsMonoToMonoAndStereoToStereoOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool accepted;
    };
    // Only matching mono or stereo pairs pass. Mismatched pairs and wider matching sets such as
    // LCR and quad are refused.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor().checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (Frame, IdentityAndFixedOverrides)
{
    auto& p = processor();
    EXPECT_EQ (p.getName(), "Vantrel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    // The main input bus starts with two channels.
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

TEST_F (Frame, FreshStateCarriesVersionAndPresetPath)
{
    const auto& state = processor().valueTreeState.state;
    EXPECT_EQ (state.getType().toString(), "Gravelund");
    // A fresh tree has the version property set, an empty preset path, and a presetName property
    // present even though its value is not checked.
    EXPECT_EQ (state.getProperty (StateProperty::version).toString(), "1.2.0");
    EXPECT_EQ (state.getProperty (StateProperty::presetPath).toString(), "");
    EXPECT_TRUE (state.hasProperty (StateProperty::presetName));
}

TEST_F (Frame, MetersReadTheFloorBeforeAnyBlock)
{
    EXPECT_EQ (processor().getInputLevel(), -100.0f);
    EXPECT_EQ (processor().getOutputLevel(), -100.0f);
}

TEST_F (Frame, ConstructionBuildsEveryModelAndCabinetAndHoldsTheNamedModelBack)
{
    auto& p = processor();
    ASSERT_EQ (probe().ampModels().size(), 38u);
    for (const auto& model : probe().ampModels())
        EXPECT_NE (model, nullptr);
    ASSERT_EQ (p.getFactoryImpulseResponses().size(), 18u);
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_NE (p.getFactoryImpulseResponses()[i], nullptr);
        // Each published cabinet is a separate object from the source it was built from, which
        // lets a rate change rebuild the cabinets from unchanged sources.
        EXPECT_NE (p.getFactoryImpulseResponses()[i], probe().factoryImpulseResponseSources()[i]);
    }
    EXPECT_EQ (probe().activeAmpModel(), nullptr);                   // the first block takes it
    EXPECT_EQ (probe().previousAmpModel(), probe().ampModels()[12]); // amp 1, gain 7.0: the defaults
    EXPECT_EQ (probe().ampModelIndex(), 12);
    // Slot names are filled from the first and fifth presets at construction.
    EXPECT_EQ (p.presetSlotNames[0], "The Rocker");
    EXPECT_EQ (p.presetSlotNames[4], "Cleaning Up");
}

#include "EditorFixture.h"

#include "editor/SettingsPanel.h"
#include "editor/StandaloneAudio.h"

#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

namespace
{
using EditorWindow = EditorFixture;

// A rectangle of the 980-unit reference square at the given scale, to the pixel.
void expectPlacedAt (const juce::Component& component, double x, double y, double w, double h, double scale)
{
    SCOPED_TRACE (component.getBounds().toString());
    EXPECT_NEAR (component.getX(), x * scale, 1.0);
    EXPECT_NEAR (component.getY(), y * scale, 1.0);
    EXPECT_NEAR (component.getWidth(), w * scale, 1.0);
    EXPECT_NEAR (component.getHeight(), h * scale, 1.0);
}

// Share of pixels that differ from the top-left one: a blank or single-colour picture gives 0.
double variedShare (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);
    int differing = 0;
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            differing += image.getPixelAt (x, y) != first ? 1 : 0;
    return differing / (double) ((image.getWidth() / 4) * (image.getHeight() / 4));
}
} // namespace

TEST_F (EditorWindow, LaysEverythingOutOnTheReferenceSquareAtBothScales)
{
    for (const double scale : { 1.0, 0.75 })
    {
        SCOPED_TRACE (scale);
        processor->uiScale = scale;
        auto& e = openEditor();
        auto& c = panel();
        EXPECT_EQ (e.getWidth(), (int) (980 * scale));
        EXPECT_EQ (e.getHeight(), (int) (980 * scale));

        struct Placement
        {
            const char* name;
            juce::Component& component;
            double x, y, w, h;
        };
        const Placement placements[] = {
            { "input meter", EditorProbe::inputMeter (e), 116.1, 115, 5, 38.5 },
            { "input clip light", EditorProbe::inputClipLight (e), 116.1, 110, 5, 3 },
            { "output meter", EditorProbe::outputMeter (e), 867.9, 115, 5, 38.5 },
            { "output clip light", EditorProbe::outputClipLight (e), 867.9, 110, 5, 3 },
            { "resize button", EditorProbe::resizeButton (e), 914, 921.5, 56, 55 },
            { "central panel", c, 0, 0, 980, 980 },
            { "central dial", c.mainKnob, 242, 254, 499 - 0.003 * 980, 500 },
            { "input dial", c.inputGainKnob, 132, 104, 55, 55 },
            { "output dial", c.outputGainKnob, 804, 103.5, 55, 55 },
            { "gain page", c.gainButton, 211.5, 746.5, 108, 69 },
            { "fx page", c.fxButton, 662.5, 747.5, 108, 67 },
            { "slot 3", c.p3Button, 437.5, 183, 105, 66 },
            { "slot 5", c.p5Button, 663, 185.5, 108, 67 },
            { "factory IRs", *c.factoryIrComboBox, 0.428 * 980, 0.45 * 980, 0.145 * 980, 31 },
            { "custom IR button", c.customIrButton, 0.428 * 980, 0.54 * 980, 0.145 * 980, 31 },
        };
        for (const auto& p : placements)
        {
            SCOPED_TRACE (p.name);
            expectPlacedAt (p.component, p.x, p.y, p.w, p.h, scale);
        }

        // The preset bar is the top 5 %, rounded: 49 and 37 (36.75) pixels.
        EXPECT_EQ (c.presetPanel.getBounds(), juce::Rectangle<int> (0, 0, e.getWidth(), scale == 1.0 ? 49 : 37));

        // Meters, lights and the resize button are drawn over the panel.
        EXPECT_EQ (e.getIndexOfChildComponent (&c), 0);

        const auto picture = e.createComponentSnapshot (e.getLocalBounds());
        EXPECT_GT (variedShare (picture), 0.5);
        closeEditor();
    }
}

namespace
{
// Notes every component laid out while it is watched, and those among them that were not inside
// the editor then: laid out there, they would have been measured against the monitor. Each
// starts with empty bounds, so that a layout always shows as a move.
struct LayoutWatcher : juce::ComponentListener
{
    LayoutWatcher (juce::Component& editorToWatch, std::vector<juce::Component*> components)
        : editor (editorToWatch), watched (std::move (components))
    {
        for (auto* c : watched)
        {
            c->setBounds ({});
            c->addComponentListener (this);
        }
    }

    ~LayoutWatcher() override
    {
        for (auto* c : watched)
            c->removeComponentListener (this);
    }

    void componentMovedOrResized (juce::Component& component, bool, bool) override
    {
        laidOut.insert (&component);
        if (! editor.isParentOf (&component))
            outside.addIfNotAlreadyThere (component.getName().isNotEmpty() ? component.getName()
                                                                           : juce::String (typeid (component).name()));
    }

    juce::Component& editor;
    std::vector<juce::Component*> watched;
    std::set<juce::Component*> laidOut;
    juce::StringArray outside;
};

// Makes JUCE take this process for a standalone program while it lives.
struct StandaloneProgram
{
    static juce::JUCEApplicationBase* noApplication() { return nullptr; }

    explicit StandaloneProgram (bool standalone) : previous (juce::JUCEApplicationBase::createInstance)
    {
        juce::JUCEApplicationBase::createInstance = standalone ? &noApplication : nullptr;
    }
    ~StandaloneProgram() { juce::JUCEApplicationBase::createInstance = previous; }

    juce::JUCEApplicationBase::CreateInstanceFunction previous;
};
} // namespace

// A component without a parent is laid out against the display list, which a host may be
// rebuilding as it opens or resizes the window: the editor lays out only what it contains.
TEST_F (EditorWindow, LaysOutOnlyComponentsInsideTheEditor)
{
    for (const bool standalone : { false, true })
    {
        for (const double scale : { 1.0, 0.75 })
        {
            SCOPED_TRACE ((standalone ? "standalone at " : "plug-in at ") + juce::String (scale));
            const StandaloneProgram program (standalone);
            processor->uiScale = scale;
            auto& e = openEditor();
            ASSERT_EQ (EditorProbe::settingsButton (e).getParentComponent() == &e, standalone);

            auto components = EditorProbe::laidOut (e);
            for (auto* c : CentralComponentsProbe::laidOut (panel()))
                components.push_back (c);

            // To the other scale and back: everything is laid out anew at both.
            for (const double next : { scale == 1.0 ? 0.75 : 1.0, scale })
            {
                SCOPED_TRACE (next);
                LayoutWatcher watcher (e, components);
                click (EditorProbe::resizeButton (e));
                ASSERT_EQ (e.getWidth(), (int) (980 * next));

                EXPECT_TRUE (watcher.outside.isEmpty()) << watcher.outside.joinIntoString (", ").toStdString();
                for (auto* c : components)
                {
                    if (c->getParentComponent() != nullptr)
                    {
                        EXPECT_EQ (watcher.laidOut.count (c), 1u) << c->getName() << " " << typeid (*c).name();
                    }
                }
            }
            closeEditor();
        }
    }
}

TEST_F (EditorWindow, ResizeButtonSwapsTheTwoScalesAndRecordsThem)
{
    auto& e = openEditor();
    ASSERT_EQ (e.getWidth(), 735);

    const std::pair<int, double> expected[] = { { 980, 1.0 }, { 735, 0.75 }, { 980, 1.0 } };
    for (const auto& [size, scale] : expected)
    {
        click (EditorProbe::resizeButton (e));
        EXPECT_EQ (e.getWidth(), size);
        EXPECT_EQ (e.getHeight(), size);
        EXPECT_EQ ((double) property (StateProperty::size), scale);
        EXPECT_EQ (processor->uiScale, scale);
        EXPECT_EQ (panel().scaleFactor, scale);
    }

    // The next editor of this processor opens at the scale the user left.
    closeEditor();
    EXPECT_EQ (openEditor().getWidth(), 980);
}

TEST_F (EditorWindow, RestoredScaleReachesTheOpenEditorOnTheMessageThreadOnly)
{
    auto& e = openEditor();
    ASSERT_EQ (e.getWidth(), 735);

    auto other = std::make_unique<EqAudioProcessor>();
    other->uiScale = 1.0;
    other->valueTreeState.state.setProperty (StateProperty::size, 1.0, nullptr);
    juce::MemoryBlock large;
    other->getStateInformation (large);
    other->valueTreeState.state.setProperty (StateProperty::size, 0.75, nullptr);
    juce::MemoryBlock small;
    other->getStateInformation (small);
    other.reset();

    // On the message thread the editor follows at once.
    processor->setStateInformation (large.getData(), (int) large.getSize());
    EXPECT_EQ (e.getWidth(), 980);

    // From a host thread the editor is not touched there; its timer applies the scale.
    std::thread host ([&] { processor->setStateInformation (small.getData(), (int) small.getSize()); });
    host.join();
    EXPECT_EQ (e.getWidth(), 980);
    EXPECT_TRUE (pumpUntil ([&] { return e.getWidth() == 735; }));
    EXPECT_EQ (processor->uiScale, 0.75);
}

TEST_F (EditorWindow, PageChangeFromAHostThreadIsAppliedOnTheMessageThread)
{
    openEditor();
    ASSERT_EQ (panel().gainButton.toggled, 1);

    std::thread host ([&] {
        processor->lastBottomButtonIndex = 1;
        processor->valueTreeState.state.setProperty (StateProperty::lastBottomButton, 1, nullptr);
    });
    host.join();
    EXPECT_EQ (panel().gainButton.toggled, 1);
    EXPECT_EQ (panel().gateButton.toggled, 0);

    EXPECT_TRUE (pumpUntil ([&] { return panel().gateButton.toggled == 1; }));
    EXPECT_EQ (panel().gainButton.toggled, 0);
    EXPECT_EQ (panel().gateButton.toggled, 1);
    EXPECT_EQ (panel().mainKnob.parameterId, "noise gate");
}

TEST_F (EditorWindow, PageIndexOutsideThePagesFallsBackToTheFirstPage)
{
    for (const int index : { 5, -1, 1000 })
    {
        SCOPED_TRACE (index);
        processor->lastBottomButtonIndex = index;
        openEditor();
        EXPECT_EQ (processor->lastBottomButtonIndex, 0);
        EXPECT_EQ (panel().gainButton.toggled, 1);
        EXPECT_EQ (panel().mainKnob.parameterId, "amp gain");

        processor->lastBottomButtonIndex = index;
        processor->valueTreeState.state.setProperty (StateProperty::lastBottomButton, index, nullptr);
        EXPECT_EQ (panel().gainButton.toggled, 1);
        closeEditor();
    }
}

TEST_F (EditorWindow, SlotIndexOutsideTheSlotsStillRestoresThePage)
{
    processor->lastBottomButtonIndex = 2;
    processor->lastPresetButtonIndex = 5;
    openEditor();
    EXPECT_EQ (panel().eqButton.toggled, 1);
    for (auto* slot : panel().presetButtons)
        EXPECT_EQ (slot->toggled, 0);
}

TEST (LevelMeter, BarRisesWithTheLevelFromMinus60ToPlus6Decibels)
{
    const std::pair<float, float> cases[] = {
        { -100.0f, -40.0f * 40.0f / 66.0f },
        { -60.0f, 0.0f },
        { -27.0f, 20.0f },
        { 6.0f, 40.0f },
        { 20.0f, 40.0f },
    };
    for (const auto& [level, bar] : cases)
        EXPECT_FLOAT_EQ (Gui::HorizontalMeter::barHeight (level, 40.0f), bar) << level;

    // Drawn: nothing at the floor, the lower half white at -27 dB.
    Gui::HorizontalMeter meter;
    meter.setBounds (0, 0, 4, 40);
    for (const auto& [level, whiteRows] : { std::pair { -100.0f, 0 }, std::pair { -27.0f, 20 }, std::pair { 20.0f, 40 } })
    {
        meter.level = level;
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
        int rows = 0;
        for (int y = 0; y < 40; ++y)
            rows += image.getPixelAt (1, y) == juce::Colours::white ? 1 : 0;
        EXPECT_EQ (rows, whiteRows) << level;
    }
}

// The clip light's one timer, driven on a clock of the test's own: eight seconds of overs take
// no real time.
struct ClipLightProbe
{
    inline static juce::uint32 now = 0;
    static juce::uint32 testClock() { return now; }

    static void useTestClock (Gui::clipIndicator& light) { light.clock = testClock; }
    static bool armed (const Gui::clipIndicator& light) { return light.isTimerRunning(); }
    static int interval (const Gui::clipIndicator& light) { return light.getTimerInterval(); }
    static void fire (Gui::clipIndicator& light) { light.timerCallback(); }
};

TEST_F (EditorWindow, ClipLightLatchesAtZeroDecibelsUntilItsResetOrAClick)
{
    auto& e = openEditor();
    auto& light = EditorProbe::inputClipLight (e);

    light.updateClip (-0.01f);
    EXPECT_FALSE (light.latched);
    light.updateClip (0.0f);
    EXPECT_TRUE (light.latched);
    light.mouseDown (mouseAt (light, { 1.0f, 1.0f }));
    EXPECT_FALSE (light.latched);

    // The light holds for its whole delay (JUCE's timer thread may count a few ticks early).
    const auto over = juce::Time::getMillisecondCounter();
    light.updateClip (3.0f);
    EXPECT_TRUE (light.latched);
    EXPECT_TRUE (pumpUntil ([&] { return ! light.latched; }));
    EXPECT_GE (juce::Time::getMillisecondCounter() - over, (juce::uint32) Gui::clipIndicator::resetDelayMs - 500);

    // A reset that falls due after the editor closed does nothing: the light of the editor opened
    // again stays lit past it. A timer started after that reset with the same delay fires after
    // it; the new light's own reset never falls due, on a clock that stands still.
    EditorProbe::outputClipLight (e).updateClip (0.0f);
    auto resetDue = std::make_shared<bool> (false);
    juce::Timer::callAfterDelay (Gui::clipIndicator::resetDelayMs, [resetDue] { *resetDue = true; });
    closeEditor();
    auto& reopened = EditorProbe::outputClipLight (openEditor());
    EXPECT_FALSE (reopened.latched);
    ClipLightProbe::useTestClock (reopened);
    reopened.updateClip (0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return *resetDue; }));
    EXPECT_TRUE (reopened.latched);
}

TEST_F (EditorWindow, ClipLightStaysLitWhileOversGoOnAndGoesDarkFiveSecondsAfterTheLast)
{
    auto& light = EditorProbe::outputClipLight (openEditor());
    ClipLightProbe::useTestClock (light);
    constexpr juce::uint32 tick = 10, firstOver = 1000;

    // Held overs of 2 s and 8 s (shorter and longer than the delay), then one single over.
    struct Case
    {
        juce::uint32 oversFor;
    };
    for (const auto c : { Case { 2000 }, Case { 8000 }, Case { 0 } })
    {
        SCOPED_TRACE (c.oversFor);
        const juce::uint32 lastOver = firstOver + c.oversFor;
        ClipLightProbe::now = firstOver;
        light.updateClip (0.0f);
        ASSERT_TRUE (ClipLightProbe::armed (light));
        juce::uint32 due = firstOver + (juce::uint32) ClipLightProbe::interval (light);

        // Every tick as the editor's timer gives it; the light's timer fires whenever it falls due.
        for (juce::uint32 t = firstOver + tick; t <= lastOver + Gui::clipIndicator::resetDelayMs + 1000; t += tick)
        {
            ClipLightProbe::now = t;
            if (ClipLightProbe::armed (light) && t >= due)
            {
                ClipLightProbe::fire (light);
                due = t + (juce::uint32) ClipLightProbe::interval (light);
            }
            light.updateClip (t <= lastOver ? 1.5f : -3.0f);

            const bool expectLit = t < lastOver + Gui::clipIndicator::resetDelayMs;
            ASSERT_EQ (light.latched, expectLit) << "at " << t - lastOver << " ms after the last over";
            ASSERT_EQ (ClipLightProbe::armed (light), expectLit) << "one timer, armed while the light is lit";
        }
    }

    // A click clears the light and its timer; the next over lights it again.
    ClipLightProbe::now += tick;
    light.updateClip (0.0f);
    light.mouseDown (mouseAt (light, { 1.0f, 1.0f }));
    EXPECT_FALSE (light.latched);
    EXPECT_FALSE (ClipLightProbe::armed (light));
    light.updateClip (0.0f);
    EXPECT_TRUE (light.latched);
    EXPECT_EQ (ClipLightProbe::interval (light), Gui::clipIndicator::resetDelayMs);
}

TEST_F (EditorWindow, MetersFollowTheProcessorLevelsEveryTick)
{
    auto& e = openEditor();
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);
    // The cleanest model passes the sine's peak through: with the output raised it clips.
    setParameter ("amp gain", 1.0f);
    processor->selectAmpModel();
    setParameter ("output gain", 20.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, 0.9f * (float) std::sin (0.05 * (block * 256 + i)));
        processor->processBlock (buffer, midi);
    }
    pumpUntil ([&] { return EditorProbe::outputMeter (e).level == processor->getOutputLevel(); });

    EXPECT_FLOAT_EQ (EditorProbe::inputMeter (e).level, processor->getInputLevel());
    EXPECT_FLOAT_EQ (EditorProbe::outputMeter (e).level, processor->getOutputLevel());
    EXPECT_GT (EditorProbe::inputMeter (e).level, -60.0f);
    ASSERT_GE (processor->getOutputLevel(), 0.0f);
    EXPECT_TRUE (EditorProbe::outputClipLight (e).latched);
}

namespace
{
int finderCalls = 0;
juce::AudioDeviceManager* testDeviceManager = nullptr;
juce::Value* testMuteInput = nullptr;

StandaloneAudio::Access countingFinder()
{
    ++finderCalls;
    return { testDeviceManager, testMuteInput };
}
} // namespace

TEST_F (EditorWindow, StandaloneFirstRunSetsTheBufferSizeOnceAndMarksTheState)
{
    juce::AudioDeviceManager deviceManager;
    juce::Value muteInput;
    testDeviceManager = &deviceManager;
    testMuteInput = &muteInput;
    StandaloneAudio::registerFinder (&countingFinder);

    // No standalone shell: nothing is marked.
    struct Case
    {
        const char* name;
        std::function<void()> before;
        bool shellPresent;
        bool expectedMark;
        int expectedCalls;
    };
    auto& state = processor->valueTreeState.state;
    const Case cases[] = {
        { "plug-in", [&] { state.removeProperty (StateProperty::bufferSizeInitialized, nullptr); }, false, false, 1 },
        { "first run", [&] { state.removeProperty (StateProperty::bufferSizeInitialized, nullptr); }, true, true, 1 },
        { "later run, whatever the value",
          [&] { state.setProperty (StateProperty::bufferSizeInitialized, false, nullptr); }, true, false, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.before();
        testDeviceManager = c.shellPresent ? &deviceManager : nullptr;
        finderCalls = 0;
        openEditor();
        EXPECT_EQ (finderCalls, c.expectedCalls);
        EXPECT_EQ (state.hasProperty (StateProperty::bufferSizeInitialized) && (bool) property (StateProperty::bufferSizeInitialized),
                   c.expectedMark);
        closeEditor();
    }

    StandaloneAudio::registerFinder (nullptr);
}

TEST_F (EditorWindow, SettingsButtonBelongsToTheStandaloneProgramOnly)
{
    auto& e = openEditor();
    EXPECT_EQ (EditorProbe::settingsButton (e).getParentComponent(), nullptr);
    EXPECT_FALSE (EditorProbe::settingsButton (e).isShowing());
}

TEST (SettingsPanel, ShowsTheDeviceSelectorUnderTheMuteSwitchThatFollowsTheHoldersValue)
{
    juce::AudioDeviceManager deviceManager;
    juce::Value muteInput (true);
    CustomLookAndFeel1 lookAndFeel;
    SettingsPanel panel (deviceManager, muteInput, &lookAndFeel);

    EXPECT_EQ (panel.getWidth(), 500);
    EXPECT_EQ (panel.getHeight(), 400);
    EXPECT_EQ (panel.muteToggle.getBounds(), juce::Rectangle<int> (195, 15, 290, 20));
    // The selector then fits its own height to the controls the device type needs.
    EXPECT_EQ (panel.deviceSelector.getBounds().withHeight (345), juce::Rectangle<int> (10, 45, 480, 345));
    EXPECT_LT (panel.muteLabel.getRight(), panel.muteToggle.getX() + 1);

    EXPECT_TRUE (panel.muteToggle.getToggleState());
    panel.muteToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) muteInput.getValue());
    muteInput = true;
    EXPECT_TRUE (panel.muteToggle.getToggleState());
}

#include "EditorFixture.h"

#include "processor/ParameterLayout.h"
#include "support/ProcessorProbe.h"

#include <map>
#include <vector>

namespace
{
using CentralPanel = EditorFixture;

enum class Page
{
    gain,
    gate,
    eq,
    ir,
    fx
};

CustomButton& pageButton (CentralComponents& c, Page page)
{
    CustomButton* buttons[] = { &c.gainButton, &c.gateButton, &c.eqButton, &c.irButton, &c.fxButton };
    return *buttons[(int) page];
}
} // namespace

TEST_F (CentralPanel, PageButtonsChooseTheDialParameterAndFlipOnASecondClick)
{
    struct Case
    {
        const char* name;
        std::vector<Page> clicks;
        int page;
        const char* dial; // empty: the dial is hidden
        float isAmp1, isEq1, isFx1;
    };
    const Case cases[] = {
        { "opens on gain", {}, 0, "amp gain", 1, 1, 0 },
        { "eq", { Page::eq }, 2, "eq1", 1, 1, 0 },
        { "eq twice", { Page::eq, Page::eq }, 2, "eq2", 1, 0, 0 },
        { "eq three times", { Page::eq, Page::eq, Page::eq }, 2, "eq1", 1, 1, 0 },
        { "fx", { Page::fx }, 4, "delay mix", 1, 1, 0 },
        { "fx twice", { Page::fx, Page::fx }, 4, "reverb", 1, 1, 1 },
        { "gain again flips the amp", { Page::gain }, 0, "amp gain", 0, 1, 0 },
        { "gate twice", { Page::gate, Page::gate }, 1, "noise gate", 1, 1, 0 },
        { "ir", { Page::ir }, 3, "", 1, 1, 0 },
        { "ir and back", { Page::gate, Page::ir, Page::gate }, 1, "noise gate", 1, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        openEditor();
        auto& central = panel();
        for (auto page : c.clicks)
            click (pageButton (central, page));

        EXPECT_EQ (processor->lastBottomButtonIndex, c.page);
        EXPECT_EQ ((int) property (StateProperty::lastBottomButton), c.page);
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ (pageButton (central, (Page) p).toggled, p == c.page ? 1 : 0) << "page " << p;

        const char* stateIds[] = { "gain state", "gate state", "eq state", nullptr, "reverb state" };
        for (int p = 0; p < 5; ++p)
        {
            if (stateIds[p] != nullptr)
            {
                EXPECT_EQ (parameter (stateIds[p]), p == c.page ? 1.0f : 0.0f) << stateIds[p];
            }
        }

        const bool onIrPage = juce::String (c.dial).isEmpty();
        EXPECT_EQ (central.mainKnob.isVisible(), ! onIrPage);
        EXPECT_EQ (central.factoryIrComboBox->isVisible(), onIrPage);
        EXPECT_EQ (central.customIrButton.isVisible(), onIrPage);
        EXPECT_EQ (central.mainCaptionLabel.isVisible(), ! onIrPage);
        if (! onIrPage)
        {
            EXPECT_EQ (central.mainKnob.parameterId, c.dial);
            EXPECT_EQ (processor->currentMainKnobId, c.dial);
            EXPECT_DOUBLE_EQ (central.mainKnob.getValue(), parameter (c.dial));
        }
        EXPECT_EQ (parameter ("is amp 1"), c.isAmp1);
        EXPECT_EQ (parameter ("is eq 1"), c.isEq1);
        EXPECT_EQ (parameter ("is fx 1"), c.isFx1);
        TearDown();
    }
}

TEST_F (CentralPanel, SecondClickOnTheGainPageSelectsTheOtherAmpAtTheSameGain)
{
    setParameter ("amp gain", 5.5f);
    openEditor();
    click (panel().gainButton);
    EXPECT_EQ (parameter ("is amp 1"), 0.0f);
    EXPECT_EQ (panel().mainCaptionLabel.getText(), "GAIN 2\n");
    EXPECT_EQ (panel().mainValueLabel.getText(), "5.5");
    EXPECT_EQ (ProcessorProbe (*processor).ampModelIndex(), 19 + 9);
}

TEST_F (CentralPanel, ValueCaptionsFollowTheDialParameter)
{
    struct Case
    {
        const char* caption;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "GAIN 1\n", 7.0f, "7.0" },
        { "GAIN 2\n", 5.5f, "5.5" },
        { "REVERB\n", 0.26f, "26%" },
        { "DELAY\n", 1.0f, "100%" },
        { "REVERB\n", 0.049999997f, "5%" }, // 0.05 as a parameter hands it over: rounded, not cut
        { "DELAY\n", 0.994f, "99%" },
        { "GATE\n", -72.4f, "-72.4 dB" },
        { "GATE\n", -99.9f, "-99.9 dB" }, // stored as -99.9000015: still a level
        { "GATE\n", -99.96f, "OFF" },
        { "GATE\n", -100.0f, "OFF" },
        { "NEUTRALIZE\n", 1.4f, "1.4 dB" },
        { "VAPORIZE\n", -6.0f, "-6.0 dB" },
    };
    for (const auto& c : cases)
    {
        const auto text = CustomRotarySlider::formatValueText (c.caption, c.value);
        EXPECT_EQ (text.caption, c.caption);
        EXPECT_EQ (text.value, c.text) << c.caption << c.value;
    }

    // Through the dial: the parameter's own value reaches the labels.
    openEditor();
    click (panel().fxButton);
    click (panel().fxButton);
    ASSERT_EQ (panel().mainKnob.parameterId, "reverb");
    setParameter ("reverb", 0.05f);
    pump();
    EXPECT_EQ (panel().mainValueLabel.getText(), "5%");

    click (panel().gateButton);
    setParameter ("noise gate", -99.9f);
    pump();
    EXPECT_EQ (panel().mainCaptionLabel.getText(), "GATE\n");
    EXPECT_EQ (panel().mainValueLabel.getText(), "-99.9 dB");

    setParameter ("output gain", -3.5f);
    pump();
    EXPECT_EQ (panel().outputGainLabel.getText(), "-3.5 dB");
}

TEST_F (CentralPanel, PressesBesideASmallDialReachItAndEveryGestureEnds)
{
    struct GestureCounter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
        int begun = 0, ended = 0;
    } gestures;

    processor->uiScale = 1.0;
    openEditor();
    auto& c = panel();
    processor->addListener (&gestures);
    const auto dial = c.inputGainKnob.getBounds();
    ASSERT_EQ (dial.getX(), 132);
    const float y = (float) dial.getCentreY();

    struct Case
    {
        float x;
        int gestures;
    };
    const Case cases[] = { { 122.0f, 1 }, { 121.0f, 0 }, { (float) dial.getRight() + 9.0f, 1 }, { (float) dial.getRight() + 10.0f, 0 } };
    for (const auto& press : cases)
    {
        SCOPED_TRACE (press.x);
        gestures.begun = gestures.ended = 0;
        setParameter ("input gain", 0.0f);
        const auto valueBefore = c.inputGainKnob.getValue();
        c.mouseDown (mouseAt (c, { press.x, y }));
        const auto valuePressed = c.inputGainKnob.getValue();
        const auto parameterPressed = parameter ("input gain");
        c.mouseDrag (mouseAt (c, { press.x, y - 20.0f }));
        c.mouseUp (mouseAt (c, { press.x, y - 20.0f }));
        EXPECT_EQ (gestures.begun, press.gestures);
        EXPECT_EQ (gestures.ended, gestures.begun);

        // The forwarded drag turns the dial and its parameter on from where the press left them;
        // a press outside the margin moves neither.
        const bool forwarded = press.gestures > 0;
        EXPECT_EQ (c.inputGainKnob.getValue() != valuePressed, forwarded) << c.inputGainKnob.getValue();
        EXPECT_EQ (parameter ("input gain") != parameterPressed, forwarded) << parameter ("input gain");
        if (! forwarded)
        {
            EXPECT_EQ (c.inputGainKnob.getValue(), valueBefore);
        }
    }
    processor->removeListener (&gestures);
}

// The impulse-response ring, as one table: where "<" or ">" leads from a given selection.
TEST_F (CentralPanel, ArrowsWalkBothImpulseResponseListsAsOneRing)
{
    auto folder = freshFolder ("ir-ring");
    for (auto name : { "a.wav", "b.wav", "c.wav" })
        writeWav (folder.getChildFile (name), 1);

    enum Box
    {
        factory,
        custom
    };
    struct Case
    {
        const char* name;
        bool customList; // three custom files, or none scanned yet
        Box active;
        int factoryId, customId;
        bool forward;
        Box expectedActive;
        int expectedFactoryId, expectedCustomId;
        bool expectedEnabled;
    };
    const Case cases[] = {
        { "next factory", true, factory, 5, 4, true, factory, 6, 4, true },
        { "factory Off to custom 1", true, factory, 19, 4, true, custom, 19, 1, true },
        { "custom Off to factory 1", true, custom, 19, 4, true, factory, 1, 4, true },
        { "factory 1 back to custom Off", true, factory, 1, 4, false, custom, 19, 4, false },
        { "custom Off back to custom 3", true, custom, 19, 4, false, custom, 19, 3, true },
        { "custom 1 back to factory Off", true, custom, 19, 1, false, factory, 19, 4, false },
        { "empty custom list: factory Off to factory 1", false, factory, 19, 0, true, factory, 1, 0, true },
        { "empty custom list: factory 1 back to factory Off", false, factory, 1, 0, false, factory, 19, 0, false },
        { "nothing selected: back to custom Off", true, custom, 19, 0, false, custom, 19, 4, false },
        { "nothing selected: on to custom 1", true, custom, 19, 0, true, custom, 19, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        if (c.customList)
            processor->scanCustomImpulseResponseFolder (folder.getChildFile ("a.wav").getFullPathName());
        processor->lastBottomButtonIndex = 3;
        openEditor();
        auto& central = panel();
        juce::ComboBox* boxes[] = { central.factoryIrComboBox, central.customIrComboBox };
        boxes[factory]->setSelectedId (c.factoryId, juce::dontSendNotification);
        boxes[custom]->setSelectedId (c.customId, juce::dontSendNotification);
        processor->activeIrComboBox = boxes[c.active];
        processor->irEnabled = true;

        click (c.forward ? central.nextIrButton : central.previousIrButton);

        EXPECT_EQ (processor->activeIrComboBox, boxes[c.expectedActive]);
        EXPECT_EQ (boxes[factory]->getSelectedId(), c.expectedFactoryId);
        EXPECT_EQ (boxes[custom]->getSelectedId(), c.expectedCustomId);
        EXPECT_EQ (processor->irEnabled.load(), c.expectedEnabled);
        TearDown();
    }
}

TEST_F (CentralPanel, ChoosingFromTheDropDownsPublishesAndRecordsTheChoice)
{
    auto folder = freshFolder ("ir-choice");
    for (auto name : { "a.wav", "b.wav", "c.wav" })
        writeWav (folder.getChildFile (name), 1);
    processor->scanCustomImpulseResponseFolder (folder.getChildFile ("a.wav").getFullPathName());
    openEditor();
    auto& c = panel();

    c.factoryIrComboBox->setSelectedId (5, juce::sendNotificationSync);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (parameter ("ir selection"), 4.0f);
    EXPECT_TRUE ((bool) property (StateProperty::lastTouchedDropdown));
    EXPECT_EQ (c.customIrComboBox->getSelectedId(), 4);

    c.customIrComboBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (property (StateProperty::customIR).toString(), processor->getCustomImpulseResponsePaths()[1]);
    EXPECT_FALSE ((bool) property (StateProperty::customIrOff));
    EXPECT_FALSE ((bool) property (StateProperty::lastTouchedDropdown));
    EXPECT_EQ (c.factoryIrComboBox->getSelectedId(), 19);
    EXPECT_EQ (parameter ("ir selection"), 4.0f);

    c.customIrComboBox->setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FALSE (processor->irEnabled.load());
    EXPECT_TRUE ((bool) property (StateProperty::customIrOff));
    EXPECT_EQ (property (StateProperty::customIR).toString(), processor->getCustomImpulseResponsePaths()[1]);
}

namespace
{
// Runs one block, so the audio thread's side takes what was published.
void runBlock (EqAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

TEST_F (CentralPanel, PickedFileBecomesTheCustomImpulseResponse)
{
    auto folder = freshFolder ("ir-picked");
    for (auto name : { "Attic.wav", "Room.B.wav", "zebra.wav" })
        writeWav (folder.getChildFile (name), 1);
    const auto picked = folder.getChildFile ("Room.B.wav");

    openEditor();
    auto& c = panel();
    c.customIrFileChosen (picked);

    ASSERT_EQ (c.customIrComboBox->getNumItems(), 4);
    EXPECT_EQ (c.customIrComboBox->getSelectedId(), 2);
    EXPECT_EQ (c.customIrComboBox->getText(), "Room.B");
    EXPECT_EQ (c.factoryIrComboBox->getSelectedId(), 19);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (property (StateProperty::customIR).toString(), picked.getFullPathName());
    EXPECT_FALSE ((bool) property (StateProperty::customIrOff));
    EXPECT_FALSE ((bool) property (StateProperty::lastTouchedDropdown));
    EXPECT_EQ (processor->activeIrComboBox, c.customIrComboBox);
    runBlock (*processor);
    EXPECT_EQ (ProcessorProbe (*processor).activeImpulseResponse(), processor->getCustomImpulseResponses()[1]);

    // A cancelled dialog changes nothing.
    c.customIrFileChosen (juce::File());
    EXPECT_EQ (c.customIrComboBox->getSelectedId(), 2);
}

TEST_F (CentralPanel, FileThatCannotBeUsedIsRefusedAndThePreviousResponseStays)
{
    auto folder = freshFolder ("ir-unusable");
    writeWav (folder.getChildFile ("a mono.wav"), 1);
    writeWav (folder.getChildFile ("b stereo.wav"), 2);
    folder.getChildFile ("c broken.wav").replaceWithText ("not a wav file");
    processor->lastBottomButtonIndex = 3;
    openEditor();
    auto& c = panel();
    auto& message = CentralComponentsProbe::irMessage (c);

    c.customIrFileChosen (folder.getChildFile ("a mono.wav"));
    ASSERT_EQ (c.customIrComboBox->getSelectedId(), 1);
    runBlock (*processor);
    const auto playing = ProcessorProbe (*processor).activeImpulseResponse();
    ASSERT_NE (playing, nullptr);
    EXPECT_TRUE (message.getText().isEmpty());

    for (const int refusedId : { 2, 3 })
    {
        SCOPED_TRACE (refusedId);
        c.customIrComboBox->setSelectedId (refusedId, juce::sendNotificationSync);
        runBlock (*processor);
        EXPECT_EQ (ProcessorProbe (*processor).activeImpulseResponse(), playing);
        EXPECT_TRUE (processor->irEnabled.load());
        EXPECT_EQ (c.customIrComboBox->getSelectedId(), 1);
        EXPECT_EQ (property (StateProperty::customIR).toString(), folder.getChildFile ("a mono.wav").getFullPathName());
        EXPECT_TRUE (message.getText().contains (c.customIrComboBox->getItemText (refusedId - 1)));
        EXPECT_TRUE (message.isVisible());
    }

    // Picked through the dialog: refused before anything changes.
    c.factoryIrComboBox->setSelectedId (7, juce::sendNotificationSync);
    c.customIrFileChosen (folder.getChildFile ("b stereo.wav"));
    EXPECT_EQ (c.factoryIrComboBox->getSelectedId(), 7);
    EXPECT_EQ (processor->activeIrComboBox, c.factoryIrComboBox);
    EXPECT_EQ (parameter ("ir selection"), 6.0f);
    EXPECT_TRUE (message.getText().contains ("b stereo.wav"));

    // The next usable choice clears the message.
    c.factoryIrComboBox->setSelectedId (8, juce::sendNotificationSync);
    EXPECT_TRUE (message.getText().isEmpty());
    EXPECT_FALSE (message.isVisible());
}

TEST_F (CentralPanel, ClosedEditorLeavesNoHandlerBehindOnTheProcessorsDropDowns)
{
    auto folder = freshFolder ("ir-closed");
    writeWav (folder.getChildFile ("a.wav"), 1);
    writeWav (folder.getChildFile ("b.wav"), 1);

    openEditor();
    EXPECT_TRUE (processor->customIrComboBox.onChange != nullptr);
    closeEditor();
    EXPECT_TRUE (processor->customIrComboBox.onChange == nullptr);
    EXPECT_TRUE (processor->factoryIrComboBox.onChange == nullptr);

    // A restore selects a custom item asynchronously after the editor has gone.
    auto& state = processor->valueTreeState.state;
    state.setProperty (StateProperty::customIR, folder.getChildFile ("b.wav").getFullPathName(), nullptr);
    state.setProperty (StateProperty::lastTouchedDropdown, false, nullptr);
    processor->restoreImpulseResponseSelection();
    pump (50);
    EXPECT_EQ (processor->customIrComboBox.getSelectedId(), 2);

    // A new editor takes the drop-downs over with their items and selection.
    openEditor();
    EXPECT_EQ (panel().customIrComboBox->getSelectedId(), 2);
    EXPECT_EQ (panel().customIrComboBox->getParentComponent(), &panel());
}

TEST_F (CentralPanel, SlotButtonsRecallTheirPresetAndToggleThePresetBar)
{
    struct Case
    {
        const char* name;
        std::vector<int> clicks; // slot indices 0 to 4
        int selected;
        bool barVisible;
        bool slotPresetLoaded;
    };
    const Case cases[] = {
        { "first click on another slot", { 2 }, 2, false, true },
        { "repeated click opens the bar", { 0 }, 0, true, false },
        { "then hides it", { 0, 0 }, 0, false, false },
        { "and shows it again", { 0, 0, 0 }, 0, true, false },
        { "another slot keeps the bar open", { 0, 3 }, 3, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        const auto presetBefore = property (StateProperty::presetName).toString();
        openEditor();
        auto& central = panel();
        ASSERT_EQ (central.p1Button.toggled, 1);
        for (int slot : c.clicks)
            click (*central.presetButtons[slot]);
        pump (50);

        for (int slot = 0; slot < 5; ++slot)
        {
            EXPECT_EQ (central.presetButtons[slot]->toggled, slot == c.selected ? 1 : 0) << "slot " << slot;
            EXPECT_EQ (parameter (("p" + juce::String (slot + 1) + " state").toRawUTF8()), slot == c.selected ? 1.0f : 0.0f);
        }
        EXPECT_EQ (processor->lastPresetButtonIndex, c.selected);
        EXPECT_EQ ((int) property (StateProperty::lastPresetButton), c.selected);
        EXPECT_EQ (central.presetPanel.presetSlot, c.selected + 1);
        EXPECT_EQ (central.presetPanel.isVisible(), c.barVisible);
        EXPECT_EQ (property (StateProperty::presetName).toString(),
                   c.slotPresetLoaded ? processor->presetSlotNames[(size_t) c.selected] : presetBefore);
        TearDown();
    }
}

TEST_F (CentralPanel, OneClickOnTheLitSlotAlwaysTogglesTheVisibleBar)
{
    const auto clickLitSlotFlipsTheBar = [this] {
        auto& bar = panel().presetPanel;
        const bool before = bar.isVisible();
        click (panel().p1Button);
        EXPECT_NE (bar.isVisible(), before) << "one click toggles what the player sees";
        EXPECT_EQ (processor->presetPanelVisible, bar.isVisible());
        EXPECT_EQ ((bool) property (StateProperty::presetVisibility), bar.isVisible());
    };

    openEditor();
    clickLitSlotFlipsTheBar();
    ASSERT_TRUE (panel().presetPanel.isVisible());

    // An editor opened again shows the bar as it was left, and a click still toggles it.
    for (const bool barOpen : { true, false })
    {
        SCOPED_TRACE (barOpen ? "reopened with the bar open" : "reopened with the bar closed");
        closeEditor();
        openEditor();
        EXPECT_EQ (panel().presetPanel.isVisible(), barOpen);
        clickLitSlotFlipsTheBar();
        clickLitSlotFlipsTheBar();
        if (barOpen)
            clickLitSlotFlipsTheBar();
    }
}

TEST_F (CentralPanel, PresetBarStateTravelsWithTheHostState)
{
    // A state saved with the bar open and one saved with it closed.
    std::map<bool, juce::MemoryBlock> saved;
    openEditor();
    for (const bool open : { true, false })
    {
        click (panel().p1Button);
        ASSERT_EQ (panel().presetPanel.isVisible(), open);
        processor->getStateInformation (saved[open]);
    }
    closeEditor();

    for (const bool open : { true, false })
    {
        SCOPED_TRACE (open ? "restored open" : "restored closed");

        // Into a new instance, which opens its editor as stored.
        auto restored = std::make_unique<EqAudioProcessor>();
        restored->setStateInformation (saved[open].getData(), (int) saved[open].getSize());
        std::unique_ptr<juce::AudioProcessorEditor> restoredEditor (restored->createEditorIfNeeded());
        auto* window = dynamic_cast<EqAudioProcessorEditor*> (restoredEditor.get());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->centralComponents.presetPanel.isVisible(), open);
        restoredEditor.reset();

        // Into an open editor showing the other state: the bar follows, and one click toggles it.
        openEditor();
        if (panel().presetPanel.isVisible() == open)
            click (panel().p1Button);
        ASSERT_NE (panel().presetPanel.isVisible(), open);
        processor->setStateInformation (saved[open].getData(), (int) saved[open].getSize());
        EXPECT_EQ (panel().presetPanel.isVisible(), open);
        click (panel().p1Button);
        EXPECT_NE (panel().presetPanel.isVisible(), open);
        closeEditor();
    }
}

TEST_F (CentralPanel, SlotNameChosenInThePanelTravelsWithTheHostState)
{
    openEditor();
    auto& central = panel();
    click (central.p5Button);
    pump (50);
    ASSERT_EQ (central.presetPanel.presetSlot, 5);

    central.presetPanel.selectPresetByName ("Rokk", false);
    pump (50);
    ASSERT_EQ (processor->presetSlotNames[4], "Rokk");

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    closeEditor();

    auto reopened = std::make_unique<EqAudioProcessor>();
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (reopened->presetSlotNames[4], "Rokk");
    EXPECT_EQ (reopened->lastPresetButtonIndex, 4);
}

/*
 * Drives the editor's central panel through EditorFixture (openEditor, click, pump, pumpUntil,
 * parameter and property accessors) and checks what each gesture does to the processor, its
 * parameters and its saved state. It covers the five page buttons choosing the main dial's
 * parameter and flipping the paired settings on a repeated click, the value caption text, and
 * presses beside a small dial. It also covers the two impulse-response drop-downs walked by the
 * arrows as one ring and the refusal of custom files that cannot play. Host-thread restores must
 * reach the audio side at once and the drop-downs only when the message thread runs. The preset
 * slot buttons and their bar are covered last. Table tests call the fixture's SetUp and TearDown
 * around each case.
 */
#include "EditorFixture.h"

#include "processor/ParameterLayout.h"
#include "support/ProcessorProbe.h"

#include <functional>
#include <map>
#include <thread>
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

// The array follows the Page order gain, gate, eq, ir, fx. The same index 0 to 4 is what
// lastBottomButtonIndex stores.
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
    // A click on the page already shown flips its pair: eq moves between eq1 and eq2, and fx turns
    // the dial from delay mix to reverb and sets is fx 1. The editor opens on gain, so one gain
    // click flips the amp. Gate has no pair, so a second gate click keeps the noise gate dial. The
    // ir page hides the dial.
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

        // The processor's lastBottomButtonIndex and the saved lastBottomButton property must both
        // record the page.
        EXPECT_EQ (processor->lastBottomButtonIndex, c.page);
        EXPECT_EQ ((int) property (StateProperty::lastBottomButton), c.page);
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ (pageButton (central, (Page) p).toggled, p == c.page ? 1 : 0) << "page " << p;

        // Only the shown page's state parameter is 1; the ir page has none, hence the null.
        const char* stateIds[] = { "gain state", "gate state", "eq state", nullptr, "reverb state" };
        for (int p = 0; p < 5; ++p)
        {
            if (stateIds[p] != nullptr)
            {
                EXPECT_EQ (parameter (stateIds[p]), p == c.page ? 1.0f : 0.0f) << stateIds[p];
            }
        }

        // An empty dial name marks the ir page. That page shows the factory drop-down and
        // custom-file button in place of the dial and its caption.
        const bool onIrPage = juce::String (c.dial).isEmpty();
        EXPECT_EQ (central.mainKnob.isVisible(), ! onIrPage);
        EXPECT_EQ (central.factoryIrComboBox->isVisible(), onIrPage);
        EXPECT_EQ (central.customIrButton.isVisible(), onIrPage);
        EXPECT_EQ (central.mainCaptionLabel.isVisible(), ! onIrPage);
        if (! onIrPage)
        {
            EXPECT_EQ (central.mainKnob.parameterId, c.dial);
            EXPECT_EQ (processor->currentMainKnobId, c.dial);
            // The dial must show the current value of the parameter it was switched to.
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
    // The gain is set before the editor opens, so the panel must read it at creation.
    setParameter ("amp gain", 5.5f);
    openEditor();
    click (panel().gainButton);
    EXPECT_EQ (parameter ("is amp 1"), 0.0f);
    // Captions end with a newline, and the gain value has one decimal.
    EXPECT_EQ (panel().mainCaptionLabel.getText(), "GAIN 2\n");
    EXPECT_EQ (panel().mainValueLabel.getText(), "5.5");
    // The processor's parameter timer picks the model.
    pumpUntil ([&] { return ProcessorProbe (*processor).ampModelIndex() == 19 + 9; });
    // The value is polled above because only the processor's timer applies the model, not the
    // click itself.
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
    // Percentages are rounded, so 0.049999997 shows 5% and 0.994 shows 99%. -99.9, stored a hair
    // below, still shows a level, while -99.96 and -100 show OFF. Gains keep one decimal followed
    // by dB.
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
        // formatValueText is static, so it is called without an editor and returns the caption and
        // value text separately.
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

    // The output gain label follows its parameter with the same one-decimal dB text.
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

    // At uiScale 1 the bounds are in layout units, which is what makes the dial's x exactly 132.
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
    // The dial starts at x 132. A press at 122, ten units left, reaches the dial and one unit
    // further does not. On the right, getRight plus 9 reaches it and plus 10 does not.
    const Case cases[] = { { 122.0f, 1 }, { 121.0f, 0 }, { (float) dial.getRight() + 9.0f, 1 }, { (float) dial.getRight() + 10.0f, 0 } };
    for (const auto& press : cases)
    {
        SCOPED_TRACE (press.x);
        gestures.begun = gestures.ended = 0;
        // The parameter is reset before each press so every drag starts from the same value.
        setParameter ("input gain", 0.0f);
        const auto valueBefore = c.inputGainKnob.getValue();
        c.mouseDown (mouseAt (c, { press.x, y }));
        const auto valuePressed = c.inputGainKnob.getValue();
        const auto parameterPressed = parameter ("input gain");
        // A 20-unit upward drag, then release, makes a forwarded press change the value.
        c.mouseDrag (mouseAt (c, { press.x, y - 20.0f }));
        c.mouseUp (mouseAt (c, { press.x, y - 20.0f }));
        EXPECT_EQ (gestures.begun, press.gestures);
        // Each gesture begun must also end, or the host would see a change gesture left open.
        EXPECT_EQ (gestures.ended, gestures.begun);

        // The forwarded drag turns the dial and its parameter on from where the press left them;
        // a press outside the margin moves neither.
        const bool forwarded = press.gestures > 0;
        EXPECT_EQ (c.inputGainKnob.getValue() != valuePressed, forwarded) << c.inputGainKnob.getValue();
        EXPECT_EQ (parameter ("input gain") != parameterPressed, forwarded) << parameter ("input gain");
        if (! forwarded)
        {
            // A press outside the margin must leave the dial where it was before the press, not
            // just where the press left it.
            EXPECT_EQ (c.inputGainKnob.getValue(), valueBefore);
        }
    }
    processor->removeListener (&gestures);
}

// The impulse-response ring, as one table: where "<" or ">" leads from a given selection.
TEST_F (CentralPanel, ArrowsWalkBothImpulseResponseListsAsOneRing)
{
    // Three mono files make a custom list of a, b and c, with Off as item 4.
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
    // The ring runs through the factory items up to factory Off (id 19), then custom 1 to 3, then
    // custom Off (id 4), then back to factory 1. Landing on an Off item disables the response, and
    // the box left behind shows its own Off. With no custom list, factory Off leads straight to
    // factory 1. With no custom selection (id 0), back goes to custom Off and forward to custom 1.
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
        // Index 3 opens the editor on the ir page.
        processor->lastBottomButtonIndex = 3;
        openEditor();
        auto& central = panel();
        juce::ComboBox* boxes[] = { central.factoryIrComboBox, central.customIrComboBox };
        // dontSendNotification sets both selections without running their handlers. The active box
        // and irEnabled are then set by hand, so each case starts from exactly what it lists.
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

    // Factory id 5 becomes an ir selection value of 4, one less than the id. It marks the factory
    // drop-down as last touched and moves the custom box to its Off, item 4.
    c.factoryIrComboBox->setSelectedId (5, juce::sendNotificationSync);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (parameter ("ir selection"), 4.0f);
    EXPECT_TRUE ((bool) property (StateProperty::lastTouchedDropdown));
    EXPECT_EQ (c.customIrComboBox->getSelectedId(), 4);

    // Custom item 2 stores the second scanned path and clears customIrOff and the last-touched
    // flag. It moves the factory box to Off (19) and leaves the ir selection parameter at 4.
    c.customIrComboBox->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (processor->irEnabled.load());
    EXPECT_EQ (property (StateProperty::customIR).toString(), processor->getCustomImpulseResponsePaths()[1]);
    EXPECT_FALSE ((bool) property (StateProperty::customIrOff));
    EXPECT_FALSE ((bool) property (StateProperty::lastTouchedDropdown));
    EXPECT_EQ (c.factoryIrComboBox->getSelectedId(), 19);
    EXPECT_EQ (parameter ("ir selection"), 4.0f);

    // Choosing custom Off (item 4) disables the response and sets customIrOff, but keeps the
    // stored path.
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
    // processBlock needs a rate and block size set first. A silent 64-sample stereo block is
    // enough for the audio side to take up a published response.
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
    // Choosing a file fills the custom list from its folder: three files plus Off give four items.
    // Room.B comes second, shown without its .wav.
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
    // activeImpulseResponse changes only on the audio side, so a block has to run before it is
    // compared.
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
    // irMessage exposes the label that names a refused file.
    auto& message = CentralComponentsProbe::irMessage (c);

    c.customIrFileChosen (folder.getChildFile ("a mono.wav"));
    ASSERT_EQ (c.customIrComboBox->getSelectedId(), 1);
    runBlock (*processor);
    const auto playing = ProcessorProbe (*processor).activeImpulseResponse();
    ASSERT_NE (playing, nullptr);
    EXPECT_TRUE (message.getText().isEmpty());

    // In folder order, items 2 and 3 are the stereo file and the text file. Choosing either is
    // refused: the selection goes back to 1, the playing response and the stored path stay, and
    // the message names the refused item.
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
    // Factory 7 is active at this point (ir selection 6), and a refused file from the dialog must
    // leave all of that as it is.
    c.customIrFileChosen (folder.getChildFile ("b stereo.wav"));
    EXPECT_EQ (c.factoryIrComboBox->getSelectedId(), 7);
    EXPECT_EQ (processor->activeIrComboBox, c.factoryIrComboBox);
    EXPECT_EQ (parameter ("ir selection"), 6.0f);
    EXPECT_TRUE (message.getText().contains ("b stereo.wav"));

    // The next usable choice clears the message.
    c.factoryIrComboBox->setSelectedId (8, juce::sendNotificationSync);
    // Factory item 8 can play, so choosing it must clear and hide the message.
    EXPECT_TRUE (message.getText().isEmpty());
    EXPECT_FALSE (message.isVisible());
}

namespace
{
// Wraps the XML in JUCE's binary state format, the form setStateInformation reads.
juce::MemoryBlock chunkOf (const juce::XmlElement& state)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (state, chunk);
    return chunk;
}

// Runs setStateInformation on a separate thread and joins it. Anything the restore queues for the
// message thread waits until the test pumps.
void restoreFromHostThread (EqAudioProcessor& processor, const juce::MemoryBlock& chunk)
{
    std::thread host ([&] { processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();
}
} // namespace

// A host may restore its state on its own thread: the cabinet changes there, the drop-downs
// only once the message thread runs.
TEST_F (CentralPanel, CabinetRestoredOnAHostThreadPlaysAtOnceAndReachesTheDropDownsOnTheMessageThread)
{
    auto folder = freshFolder ("ir-host-thread");
    writeWav (folder.getChildFile ("a.wav"), 1);
    writeWav (folder.getChildFile ("b.wav"), 1);

    // The factory state marks the factory drop-down as last touched and stores ir selection 9,
    // which should show as factory id 10.
    juce::XmlElement factoryChoice ("Gravelund");
    factoryChoice.setAttribute (StateProperty::lastTouchedDropdown, 1);
    auto* param = factoryChoice.createNewChildElement ("PARAM");
    param->setAttribute ("id", "ir selection");
    param->setAttribute ("value", 9);
    // The custom state marks the custom drop-down and stores b.wav. Its folder scan gives a, b and
    // Off, so the expected item is 2 of 3.
    juce::XmlElement customChoice ("Gravelund");
    customChoice.setAttribute (StateProperty::lastTouchedDropdown, 0);
    customChoice.setAttribute (StateProperty::customIR, folder.getChildFile ("b.wav").getFullPathName());

    struct Case
    {
        const char* name;
        const juce::XmlElement& state;
        bool custom;
        int factoryId, customId, customItems;
    };
    const Case cases[] = {
        { "factory Vantrel 10", factoryChoice, false, 10, 0, 0 },
        { "custom b", customChoice, true, 19, 2, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        processor->lastBottomButtonIndex = 3;
        openEditor();
        auto& central = panel();
        // The drop-downs' state before the restore: factory id 4 and an empty custom list.
        ASSERT_EQ (central.factoryIrComboBox->getSelectedId(), 4);
        ASSERT_EQ (central.customIrComboBox->getNumItems(), 0);

        restoreFromHostThread (*processor, chunkOf (c.state));
        // Right after the host-thread restore, the drop-downs still show their old state.
        EXPECT_EQ (central.factoryIrComboBox->getSelectedId(), 4);
        EXPECT_EQ (central.customIrComboBox->getNumItems(), 0);
        EXPECT_EQ (central.customIrComboBox->getSelectedId(), 0);

        // One block is enough for the restored response to play. The list index is the drop-down
        // id minus one.
        runBlock (*processor);
        const auto& responses = c.custom ? processor->getCustomImpulseResponses() : processor->getFactoryImpulseResponses();
        const auto expected = responses[(size_t) (c.custom ? c.customId : c.factoryId) - 1];
        EXPECT_EQ (ProcessorProbe (*processor).activeImpulseResponse(), expected);
        EXPECT_TRUE (processor->irEnabled.load());

        // The drop-downs catch up only once the message loop runs, so the test pumps until the
        // factory box shows the expected id.
        EXPECT_TRUE (pumpUntil ([&] { return central.factoryIrComboBox->getSelectedId() == c.factoryId; }));
        EXPECT_EQ (central.customIrComboBox->getNumItems(), c.customItems);
        EXPECT_EQ (central.customIrComboBox->getSelectedId(), c.customId);
        EXPECT_EQ (processor->activeIrComboBox, c.custom ? central.customIrComboBox : central.factoryIrComboBox);
        TearDown();
    }
}

// The player chooses after a host thread's restore but before the processor's next tick has
// shown the restore on the drop-downs: the later choice plays, is recorded and stays on screen,
// and a custom item plays the file its name stood for when it was clicked.
TEST_F (CentralPanel, ChoiceBetweenAHostThreadRestoreAndTheNextTickWins)
{
    const auto folderA = freshFolder ("ir-pick-after-restore-a");
    const auto folderB = freshFolder ("ir-pick-after-restore-b");
    for (auto name : { "a.wav", "b.wav", "c.wav" })
    {
        writeWav (folderA.getChildFile (name), 1);
        writeWav (folderB.getChildFile (name), 1);
    }
    writeWav (folderB.getChildFile ("d.wav"), 1);
    juce::XmlElement restored ("Gravelund");
    restored.setAttribute (StateProperty::lastTouchedDropdown, 0);
    restored.setAttribute (StateProperty::customIR, folderB.getChildFile ("c.wav").getFullPathName());

    // The processor's timer brings a parameter change into the tree; what a restore left for
    // the drop-downs is shown by then, unless a choice has overtaken it.
    const auto waitForATick = [this] {
        // Switches reverb between 0.25 and 0.75 so each call is a real change. It waits until the
        // processor's tree holds the new value and no drop-down view is left pending, which shows
        // a tick has run.
        setParameter ("reverb", parameter ("reverb") > 0.5f ? 0.25f : 0.75f);
        EXPECT_TRUE (pumpUntil ([this] {
            const auto tree = processor->valueTreeState.state.getChildWithProperty ("id", "reverb");
            return (float) tree["value"] == parameter ("reverb") && ! ProcessorProbe (*processor).irDropDownViewPending();
        }));
    };

    for (const bool factoryPick : { true, false })
    {
        SCOPED_TRACE (factoryPick ? "factory item 7" : "custom item b");
        SetUp();
        processor->lastBottomButtonIndex = 3;
        openEditor();
        auto& c = panel();
        // Folder A is scanned first; the restore then points at c.wav in folder B, whose list is
        // left pending for the message thread.
        c.customIrFileChosen (folderA.getChildFile ("a.wav"));
        restoreFromHostThread (*processor, chunkOf (restored));
        // The restore has left a pending view while the screen still lists folder A.
        ASSERT_TRUE (ProcessorProbe (*processor).irDropDownViewPending());
        ASSERT_EQ (c.customIrComboBox->getText(), "a"); // still folder A on screen

        // The choice is made before any tick: factory item 7, or custom item 2, which is folder
        // A's b.wav.
        if (factoryPick)
            c.factoryIrComboBox->setSelectedId (7, juce::sendNotificationSync);
        else
            c.customIrComboBox->setSelectedId (2, juce::sendNotificationSync);
        waitForATick();
        runBlock (*processor);
        const auto playing = ProcessorProbe (*processor).activeImpulseResponse();
        EXPECT_TRUE (processor->irEnabled.load());

        if (factoryPick)
        {
            EXPECT_EQ (playing, processor->getFactoryImpulseResponses()[6]);
            EXPECT_EQ (parameter ("ir selection"), 6.0f);
            EXPECT_TRUE ((bool) property (StateProperty::lastTouchedDropdown));
            EXPECT_EQ (processor->activeIrComboBox, c.factoryIrComboBox);
            EXPECT_EQ (c.factoryIrComboBox->getSelectedId(), 7);
            // The restore's list (folder B's four files), with "Off" chosen.
            EXPECT_EQ (c.customIrComboBox->getNumItems(), 5);
            EXPECT_EQ (c.customIrComboBox->getSelectedId(), 5);
        }
        else
        {
            // The custom item clicked was folder A's b.wav, so that file must play and be stored,
            // and not folder B's second file. Folder A's list (a, b, c, Off) stays on screen, with
            // b's item selected.
            const auto clicked = folderA.getChildFile ("b.wav").getFullPathName();
            const int index = processor->findCustomImpulseResponsePath (clicked);
            ASSERT_GE (index, 0);
            EXPECT_EQ (playing, processor->getCustomImpulseResponses()[(size_t) index]);
            EXPECT_EQ (property (StateProperty::customIR).toString(), clicked);
            EXPECT_FALSE ((bool) property (StateProperty::lastTouchedDropdown));
            EXPECT_EQ (processor->activeIrComboBox, c.customIrComboBox);
            EXPECT_EQ (c.factoryIrComboBox->getSelectedId(), 19);
            EXPECT_EQ (c.customIrComboBox->getNumItems(), 4);
            EXPECT_EQ (c.customIrComboBox->getSelectedId(), index + 1);
            EXPECT_EQ (c.customIrComboBox->getText(), "b");
        }
        TearDown();
    }
}

// The stored custom file was spoilt after the state was saved: it must not play silence while
// the drop-downs name it.
TEST_F (CentralPanel, RestoredCustomFileThatCannotPlayGivesWayToTheStoredFactoryChoice)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> spoil;
        bool editorClosedDuringRestore;
    };
    // Three ways to ruin the saved custom file: rewrite it as stereo, cut it short, or replace it
    // with text.
    const auto stereo = [] (const juce::File& f) {
        f.deleteFile();
        writeWav (f, 2);
    };
    const auto truncated = [] (const juce::File& f) {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        // Keeps only the first 30 bytes of the file.
        f.replaceWithData (data.getData(), 30);
    };
    const auto text = [] (const juce::File& f) { f.replaceWithText ("not a wav file"); };
    const Case cases[] = {
        { "stereo", stereo, false },
        { "truncated", truncated, false },
        { "text", text, false },
        { "stereo, editor opened after the restore", stereo, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        auto folder = freshFolder ("ir-spoilt");
        writeWav (folder.getChildFile ("a.wav"), 1);
        const auto cabinet = folder.getChildFile ("b.wav");
        writeWav (cabinet, 1);
        openEditor();
        auto& central = panel();
        click (central.irButton);
        // Factory 7 is chosen before custom b, so the saved state holds a factory choice to fall
        // back to and a custom file marked as last chosen.
        central.factoryIrComboBox->setSelectedId (7, juce::sendNotificationSync);
        central.customIrFileChosen (cabinet);
        ASSERT_EQ (central.customIrComboBox->getSelectedId(), 2);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);

        c.spoil (cabinet);
        // A host restores its project before the player opens the editor.
        if (c.editorClosedDuringRestore)
            closeEditor();
        processor->setStateInformation (saved.getData(), (int) saved.getSize());
        if (c.editorClosedDuringRestore)
            openEditor();

        runBlock (*processor);
        // The restore falls back to factory 7, at list index 6. The custom box shows its last
        // item, Off, and the message names both the spoilt file and the factory item now playing.
        EXPECT_EQ (ProcessorProbe (*processor).activeImpulseResponse(), processor->getFactoryImpulseResponses()[6]);
        EXPECT_TRUE (processor->irEnabled.load());
        auto& shown = panel();
        EXPECT_EQ (shown.factoryIrComboBox->getSelectedId(), 7);
        EXPECT_EQ (shown.customIrComboBox->getSelectedId(), shown.customIrComboBox->getNumItems());
        EXPECT_EQ (processor->activeIrComboBox, shown.factoryIrComboBox);
        const auto& message = CentralComponentsProbe::irMessage (shown);
        EXPECT_TRUE (message.getText().contains ("b.wav")) << message.getText();
        EXPECT_TRUE (message.getText().contains ("Vantrel 7")) << message.getText();
        EXPECT_TRUE (message.isVisible());

        // Once another cabinet is chosen, no editor names the file again.
        shown.factoryIrComboBox->setSelectedId (8, juce::sendNotificationSync);
        // Closing and reopening after a new choice must show an empty message, so the refusal is
        // not kept for later editors.
        closeEditor();
        openEditor();
        EXPECT_TRUE (CentralComponentsProbe::irMessage (panel()).getText().isEmpty());
        TearDown();
    }
}

TEST_F (CentralPanel, ArrowsStepOverCustomFilesThatCannotPlay)
{
    auto folder = freshFolder ("ir-ring-unusable");
    // a and c are stereo while b and d are mono, so the list is a to d as ids 1 to 4, plus Off as
    // 5.
    writeWav (folder.getChildFile ("a.wav"), 2);
    writeWav (folder.getChildFile ("b.wav"), 1);
    writeWav (folder.getChildFile ("c.wav"), 2);
    writeWav (folder.getChildFile ("d.wav"), 1);

    enum Box
    {
        factory,
        custom
    };
    struct Case
    {
        const char* name;
        Box active;
        int selectedId;
        bool forward;
        Box expectedActive;
        int expectedId;
        const char* skipped; // named by the message, or empty
    };
    // The arrows step over items that cannot play, and the message starts with the first item
    // skipped. Going from d forward to Off skips nothing, so the message stays empty.
    const Case cases[] = {
        { "factory Off on past a to b", factory, 19, true, custom, 2, "a" },
        { "b on past c to d", custom, 2, true, custom, 4, "c" },
        { "d back past c to b", custom, 4, false, custom, 2, "c" },
        { "b back past a to factory Off", custom, 2, false, factory, 19, "a" },
        { "d on to custom Off", custom, 4, true, custom, 5, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        processor->scanCustomImpulseResponseFolder (folder.getChildFile ("b.wav").getFullPathName());
        processor->lastBottomButtonIndex = 3;
        openEditor();
        auto& central = panel();
        juce::ComboBox* boxes[] = { central.factoryIrComboBox, central.customIrComboBox };
        // Unlike the ring test, the selection runs its handler here, and that handler is what sets
        // the active box.
        boxes[c.active]->setSelectedId (c.selectedId, juce::sendNotificationSync);
        ASSERT_EQ (processor->activeIrComboBox, boxes[c.active]);

        click (c.forward ? central.nextIrButton : central.previousIrButton);

        EXPECT_EQ (processor->activeIrComboBox, boxes[c.expectedActive]);
        EXPECT_EQ (boxes[c.expectedActive]->getSelectedId(), c.expectedId);
        const auto& message = CentralComponentsProbe::irMessage (central);
        EXPECT_EQ (message.getText().isEmpty(), juce::String (c.skipped).isEmpty()) << message.getText();
        EXPECT_TRUE (message.getText().startsWith (c.skipped)) << message.getText();

        runBlock (*processor);
        // Only a custom item before Off plays. k turns its id into a list index.
        const int k = c.expectedId - 1;
        const bool plays = c.expectedActive == custom && k < 4;
        EXPECT_EQ (processor->irEnabled.load(), plays);
        if (plays)
        {
            EXPECT_EQ (ProcessorProbe (*processor).activeImpulseResponse(), processor->getCustomImpulseResponses()[(size_t) k]);
        }
        TearDown();
    }
}

TEST_F (CentralPanel, RefusalMessageGoesWhenACabinetIsChosenByAnyRoute)
{
    auto folder = freshFolder ("ir-message-routes");
    writeWav (folder.getChildFile ("stereo.wav"), 2);

    struct Case
    {
        const char* name;
        std::function<void()> choose;
    };
    // The lambdas capture saved by reference. Each case fills it after opening the editor but
    // before the refused file, so a restore brings back a state without the refusal.
    juce::MemoryBlock saved;
    const Case cases[] = {
        { "factory drop-down", [&] { panel().factoryIrComboBox->setSelectedId (8, juce::sendNotificationSync); } },
        { "arrow", [&] { click (panel().nextIrButton); } },
        { "preset slot", [&] { click (panel().p2Button); } },
        { "restore", [&] { processor->setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "restore on a host thread", [&] { restoreFromHostThread (*processor, saved); } },
        { "host automation", [&] { setParameter ("ir selection", 11.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        processor->lastBottomButtonIndex = 3;
        openEditor();
        processor->getStateInformation (saved);
        const auto& message = CentralComponentsProbe::irMessage (panel());
        // The stereo file is refused, so the message names it before each route is tried.
        panel().customIrFileChosen (folder.getChildFile ("stereo.wav"));
        ASSERT_TRUE (message.getText().contains ("stereo.wav"));

        c.choose();

        // Restores and automation reach the editor through the message thread, so the test pumps
        // until the message clears.
        EXPECT_TRUE (pumpUntil ([&] { return message.getText().isEmpty(); })) << message.getText();
        EXPECT_FALSE (message.isVisible());
        TearDown();
    }
}

// The message lies on the dial's plate (406 units wide from x 287) and holds its whole text at
// the font's own width: nothing is squeezed sideways to fit.
TEST_F (CentralPanel, RefusalMessageWrapsInsideThePlateAtBothScales)
{
    // A refused file with a long name gives the message enough text to wrap.
    auto folder = freshFolder ("ir-message-layout");
    const auto refused = folder.getChildFile ("Closed back 4x12 close and room mics (stereo).wav");
    writeWav (refused, 2);

    for (const double scale : { 1.0, 0.75 })
    {
        SCOPED_TRACE (scale);
        SetUp();
        processor->uiScale = scale;
        openEditor();
        click (panel().irButton);
        panel().customIrFileChosen (refused);
        const auto& message = CentralComponentsProbe::irMessage (panel());
        ASSERT_TRUE (message.isVisible());

        const auto bounds = message.getBounds().toDouble();
        EXPECT_GE (bounds.getX(), 287.0 * scale);
        EXPECT_LE (bounds.getRight(), (287.0 + 406.0) * scale);

        // Lays the text out in the label's own font, centred and justified across the full width
        // inside its border. The box it needs must fit in both directions, so nothing is squeezed
        // to fit.
        const auto area = message.getBorderSize().subtractedFrom (message.getLocalBounds()).toFloat();
        juce::GlyphArrangement lines;
        lines.addJustifiedText (message.getFont(), message.getText(), area.getX(), area.getY() + message.getFont().getAscent(),
                                area.getWidth(), juce::Justification::centred);
        // The final true includes whitespace glyphs in the box.
        const auto needed = lines.getBoundingBox (0, -1, true);
        EXPECT_LE (needed.getHeight(), area.getHeight());
        EXPECT_LE (needed.getWidth(), area.getWidth());
        TearDown();
    }
}

TEST_F (CentralPanel, ClosedEditorLeavesNoHandlerBehindOnTheProcessorsDropDowns)
{
    auto folder = freshFolder ("ir-closed");
    writeWav (folder.getChildFile ("a.wav"), 1);
    writeWav (folder.getChildFile ("b.wav"), 1);

    openEditor();
    // The drop-downs belong to the processor, and the editor installs their onChange handlers.
    // Closing must remove them so a later change calls nothing of the closed editor.
    EXPECT_TRUE (processor->customIrComboBox.onChange != nullptr);
    closeEditor();
    EXPECT_TRUE (processor->customIrComboBox.onChange == nullptr);
    EXPECT_TRUE (processor->factoryIrComboBox.onChange == nullptr);

    // A restore selects a custom item asynchronously after the editor has gone.
    auto& state = processor->valueTreeState.state;
    state.setProperty (StateProperty::customIR, folder.getChildFile ("b.wav").getFullPathName(), nullptr);
    state.setProperty (StateProperty::lastTouchedDropdown, false, nullptr);
    // restoreImpulseResponseSelection selects the custom item later on the message thread, hence
    // the pump. The result is item 2, b.wav.
    processor->restoreImpulseResponseSelection();
    pump();
    EXPECT_EQ (processor->customIrComboBox.getSelectedId(), 2);

    // A new editor takes the drop-downs over with their items and selection.
    openEditor();
    EXPECT_EQ (panel().customIrComboBox->getSelectedId(), 2);
    // A new editor adopts the processor's drop-downs as its own children, with the selection made
    // while it was closed.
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
    // Slot 0 starts lit. A first click on another slot lights it and loads that slot's preset,
    // leaving the bar as it was. A click on the lit slot loads nothing and toggles the bar, and a
    // new slot chosen while the bar is open keeps it open.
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
        pump();

        for (int slot = 0; slot < 5; ++slot)
        {
            EXPECT_EQ (central.presetButtons[slot]->toggled, slot == c.selected ? 1 : 0) << "slot " << slot;
            // The p1 to p5 state parameters mirror which slot is lit.
            EXPECT_EQ (parameter (("p" + juce::String (slot + 1) + " state").toRawUTF8()), slot == c.selected ? 1.0f : 0.0f);
        }
        EXPECT_EQ (processor->lastPresetButtonIndex, c.selected);
        EXPECT_EQ ((int) property (StateProperty::lastPresetButton), c.selected);
        // presetSlot counts from 1, while the slot indices here count from 0.
        EXPECT_EQ (central.presetPanel.presetSlot, c.selected + 1);
        EXPECT_EQ (central.presetPanel.isVisible(), c.barVisible);
        EXPECT_EQ (property (StateProperty::presetName).toString(),
                   c.slotPresetLoaded ? processor->presetSlotNames[(size_t) c.selected] : presetBefore);
        TearDown();
    }
}

TEST_F (CentralPanel, OneClickOnTheLitSlotAlwaysTogglesTheVisibleBar)
{
    // One click on the lit first slot must flip the shown bar. The processor's flag and the stored
    // presetVisibility must follow it.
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
        // After the first flip the bar is open. Reopening shows it open, two clicks leave it open,
        // and a third closes it for the next pass, which then expects it closed.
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
    // The first click on the lit slot opens the bar and the second closes it, so saved[true] and
    // saved[false] are taken in that order.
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
        // The state is restored into a new processor before it has an editor, so the first editor
        // must take the bar state from the restore.
        restored->setStateInformation (saved[open].getData(), (int) saved[open].getSize());
        std::unique_ptr<juce::AudioProcessorEditor> restoredEditor (restored->createEditorIfNeeded());
        auto* window = dynamic_cast<EqAudioProcessorEditor*> (restoredEditor.get());
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->centralComponents.presetPanel.isVisible(), open);
        restoredEditor.reset();

        // Into an open editor showing the other state: the bar follows, and one click toggles it.
        openEditor();
        // The open editor is first made to show the opposite of the state about to be restored.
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
    pump();
    ASSERT_EQ (central.presetPanel.presetSlot, 5);

    // Sets the slot's preset from the bar as the player would, then pumps so the processor records
    // the name.
    central.presetPanel.selectPresetByName ("Rokk", false);
    pump();
    ASSERT_EQ (processor->presetSlotNames[4], "Rokk");

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    closeEditor();

    auto reopened = std::make_unique<EqAudioProcessor>();
    reopened->setStateInformation (saved.getData(), (int) saved.getSize());
    // The slot name and the lit slot both travel with the host state into a new instance.
    EXPECT_EQ (reopened->presetSlotNames[4], "Rokk");
    EXPECT_EQ (reopened->lastPresetButtonIndex, 4);
}

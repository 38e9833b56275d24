/*
 * Tests the preset bar (Gui::PresetPanel) by driving it as a player would and checking what each
 * action leaves behind. Each test gets a fresh EqAudioProcessor over a preset folder emptied
 * before it is built, then a panel either standing alone or inside a real editor. PresetPanelProbe
 * names the panel's controls and calls its handlers directly. Results are read from the
 * PresetManager's current preset, the files on disk, the state tree, the processor's slot names
 * and page flags, the caption labels, and a LoadCounter. Alerts, dialogs and asynchronous
 * callbacks are settled through the test_support helpers, which pump the message loop.
 */
#include "editor/PluginEditor.h"
#include "editor/PresetPanel.h"
#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "processor/StateProperties.h"
#include "support/AlertWindows.h"
#include "support/RunMessageLoop.h"
#include "support/SystemFileDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

using test_support::answerAlertWindow;
using test_support::openAlertWindow;
using test_support::runMessageLoopUntil;

namespace
{
// Lets the asynchronous notifications, modal callbacks and clicks that are waiting run.
void runMessageLoop()
{
    // A stalled loop is recorded as a non-fatal failure, so the test still runs and reports the
    // checks that follow.
    EXPECT_TRUE (test_support::deliverPendingMessages()) << "the message loop did not come round";
}
} // namespace

// Holds a reference to a panel, so it must be destroyed first: the fixture and the loops reset the
// probe before the panel or editor it points into.
struct PresetPanelProbe
{
    explicit PresetPanelProbe (Gui::PresetPanel& p) : panel (p) {}

    juce::ComboBox& factoryBox() { return panel.factoryPresetBox; }
    juce::ComboBox& customBox() { return panel.customPresetBox; }
    juce::TextButton& saveButton() { return panel.saveButton; }
    juce::TextButton& previousButton() { return panel.previousPresetButton; }

    // Calls the panel's button handler directly instead of simulating a mouse click, so the
    // handler's synchronous part has run when this returns; anything it posts still needs
    // runMessageLoop.
    void click (juce::TextButton& button) { panel.buttonClicked (&button); }
    void clickNext() { click (panel.nextPresetButton); }
    void clickPrevious() { click (panel.previousPresetButton); }
    void clickDelete() { click (panel.deleteButton); }

    // What the save dialog hands over when the user picks or types a file.
    void saveDialogChose (const juce::File& file) { panel.saveAs (file); }

    // The file the last save dialog returned (none when it was cancelled).
    juce::File dialogResult() const { return panel.fileChooser != nullptr ? panel.fileChooser->getResult() : juce::File(); }

    // Chooses an item as a click in the drop-down does.
    void choose (juce::ComboBox& box, const juce::String& name)
    {
        // With sendNotificationSync the box's listener runs inside setSelectedItemIndex, so a load
        // triggered by the choice has finished before this returns. A name not in the box leaves
        // the selection as it was.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
                box.setSelectedItemIndex (i, juce::sendNotificationSync);
    }

    // Listed left to right, in the order of the rectangles the layout test expects.
    std::vector<juce::Component*> controls()
    {
        return { &panel.saveButton, &panel.previousPresetButton, &panel.factoryPresetBox, &panel.customPresetBox,
                 &panel.nextPresetButton, &panel.deleteButton };
    }

    // Returned as a pointer so the layout test can check that each control uses this very
    // instance, not merely an equal-looking one.
    const juce::LookAndFeel* lookAndFeel() const { return &panel.panelLookAndFeel; }

    Gui::PresetPanel& panel;
};

namespace
{
// Also checks that item IDs run 1, 2, 3… in list order; the position tests derive the expected IDs
// from positions on that basis.
juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        EXPECT_EQ (box.getItemId (i), i + 1);
        items.add (box.getItemText (i));
    }
    return items;
}

// Counts every replacement of the state tree, that is every preset load.
struct LoadCounter : juce::ValueTree::Listener
{
    // Fires only when the tree's data is replaced, not on property changes, so setProperty calls
    // such as those in leaveFirstPage are not counted. The listener stays on the same ValueTree
    // object across replacements, so one registration counts every later load.
    void valueTreeRedirected (juce::ValueTree&) override { ++loads; }
    int loads = 0;
};
} // namespace

// Owns everything a test touches. The labels come first among the members because the panel holds
// references to them and is destroyed before them.
class PresetPanelTest : public ::testing::Test
{
protected:
    // The folder is deleted before the processor is built, so the processor starts from a folder
    // with nothing left by earlier tests.
    void SetUp() override
    {
        // Every test starts from a folder holding just the factory presets.
        folder().deleteRecursively();
        processor = std::make_unique<EqAudioProcessor>();
    }

    void TearDown() override
    {
        // Answers each alert still open with its first button until none is left, so no pending
        // callback reaches objects destroyed below. The listener is removed while the processor
        // and its state are still alive. The probe goes before the panel, and the panel and editor
        // before the processor they refer to.
        while (answerAlertWindow (0))
        {
        }
        processor->valueTreeState.state.removeListener (&loadCounter);
        probe.reset();
        panel.reset();
        editor.reset();
        processor.reset();
    }

    // The manager's fixed directory, so tests can check and plant files without going through the
    // panel.
    static juce::File folder() { return Service::PresetManager::defaultPresetDirectory(); }
    static juce::File fileOf (const juce::String& name) { return folder().getChildFile (name + ".preset"); }

    Service::PresetManager& presets() { return *processor->presetManager; }
    juce::ValueTree& state() { return processor->valueTreeState.state; }

    // Replaces any earlier panel. The labels are set after construction, so a later check can tell
    // whether a choice or save rewrote them. Counting starts only once the panel exists, so
    // whatever it does while building is not counted as a load.
    Gui::PresetPanel& makePanel()
    {
        panel = std::make_unique<Gui::PresetPanel> (presets(), *processor, caption, value);
        panel->setSize (500, 40);
        probe.emplace (*panel);
        caption.setText ("old caption", juce::dontSendNotification);
        value.setText ("old value", juce::dontSendNotification);
        startCountingLoads();
        return *panel;
    }

    // Resets the count after registering, so only loads from this point on are counted.
    void startCountingLoads()
    {
        state().addListener (&loadCounter);
        loadCounter.loads = 0;
    }

    // Takes a plain value in the parameter's own units and converts it to the 0–1 range the host
    // API expects; parameter() reads back the plain value, so 7.0f set should read 7.0f.
    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor->valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // An empty optional removes each property instead of setting it, so a case can make a property
    // absent either from the saved file or from the live session.
    template <typename Properties>
    void setSessionProperties (const Properties& properties, const std::optional<juce::var>& propertyValue)
    {
        for (const auto& property : properties)
        {
            if (propertyValue)
                state().setProperty (property, *propertyValue, nullptr);
            else
                state().removeProperty (property, nullptr);
        }
    }

    float parameter (const char* id) { return processor->valueTreeState.getRawParameterValue (id)->load(); }

    // The editor's state after some use: page 2 shown, no fade-in pending.
    void leaveFirstPage()
    {
        processor->lastBottomButtonIndex = 2;
        state().setProperty (StateProperty::lastBottomButton, 2, nullptr);
        processor->fadeInPending = false;
    }

    // Nothing was loaded and the editor stayed where it was.
    void expectNoLoad()
    {
        EXPECT_EQ (loadCounter.loads, 0);
        EXPECT_FALSE (processor->fadeInPending.load());
        EXPECT_EQ ((int) state().getProperty (StateProperty::lastBottomButton), 2);
        EXPECT_EQ (processor->lastBottomButtonIndex, 2);
    }

    // What every preset choice does besides the load.
    void expectChosen (const juce::String& name) { expectChosen (name, caption, value); }

    // Also requires that the stored slot-button property and the processor's slot index agree, and
    // that the detail label is cleared to an empty string.
    void expectChosen (const juce::String& name, const juce::Label& nameLabel, const juce::Label& detailLabel)
    {
        EXPECT_EQ (presets().getCurrentPreset(), name);
        EXPECT_TRUE (processor->fadeInPending.load());
        EXPECT_EQ ((int) state().getProperty (StateProperty::lastBottomButton), 0);
        EXPECT_EQ (processor->lastBottomButtonIndex, 0);
        EXPECT_EQ ((int) state().getProperty (StateProperty::lastPresetButton), processor->lastPresetButtonIndex);
        EXPECT_EQ (nameLabel.getText(), name);
        EXPECT_EQ (detailLabel.getText(), "");
    }

    void typeInSaveDialog (const juce::String& typed);

    // The central panel of an editor opened on the processor, with its own preset bar.
    CentralComponents* openEditorsPanel()
    {
        editor.reset (processor->createEditorIfNeeded());
        auto* window = dynamic_cast<EqAudioProcessorEditor*> (editor.get());
        return window != nullptr ? &window->centralComponents : nullptr;
    }

    // Fails if both drop-downs hold a selection at once; the text comes from whichever box has a
    // non-zero selected ID.
    juce::String selectedName()
    {
        const auto& factory = probe->factoryBox();
        const auto& custom = probe->customBox();
        EXPECT_FALSE (factory.getSelectedId() != 0 && custom.getSelectedId() != 0) << "both drop-downs selected";
        return factory.getSelectedId() != 0 ? factory.getText() : custom.getText();
    }

    juce::Label caption, value;
    std::unique_ptr<EqAudioProcessor> processor;
    std::unique_ptr<Gui::PresetPanel> panel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::optional<PresetPanelProbe> probe;
    LoadCounter loadCounter;
};

// The rectangles trace an 8 px margin and 8 px gaps across a 500 px width: 8+90=98, +8=106,
// +41=147, +8=155, and so on up to 400+92=492, leaving the 8 px right margin. Each height of 24 is
// the 40 px height minus two margins.
TEST_F (PresetPanelTest, LaysOutSixControlsInOneRow)
{
    makePanel();
    const juce::Rectangle<int> expected[] = { { 8, 8, 90, 24 }, { 106, 8, 41, 24 }, { 155, 8, 90, 24 }, { 253, 8, 90, 24 }, { 351, 8, 41, 24 }, { 400, 8, 92, 24 } };
    const auto controls = probe->controls();
    ASSERT_EQ (controls.size(), std::size (expected));

    for (size_t i = 0; i < controls.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (controls[i]->getBounds(), expected[i]);
        EXPECT_TRUE (controls[i]->isVisible());
        EXPECT_EQ (controls[i]->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
        EXPECT_EQ (&controls[i]->getLookAndFeel(), probe->lookAndFeel());
    }

    EXPECT_EQ (probe->lookAndFeel()->findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff050505u);
    EXPECT_EQ (probe->factoryBox().getTextWhenNothingSelected(), "Factory presets");
    EXPECT_EQ (probe->customBox().getTextWhenNothingSelected(), "Custom presets");

    // Too small for its margins: nothing gets a negative size.
    panel->setSize (6, 10);
    for (auto* control : controls)
        EXPECT_TRUE (control->getWidth() >= 0 && control->getHeight() >= 0);
}

// savePreset makes each name current in turn, so Charlie, saved last, must be selected. The count
// is checked again after the loop runs, so a deferred load would also be caught.
TEST_F (PresetPanelTest, ListsFactoryAndUserPresetsAndSelectsTheCurrentOneWithoutLoading)
{
    for (const auto* name : { "Alpha", "Bravo", "Charlie" })
        presets().savePreset (name);
    makePanel();

    EXPECT_EQ (itemsOf (probe->factoryBox()), juce::StringArray (factoryPresetNames, factoryPresetCount));
    const auto userPart = Service::PresetManager::splitPresetList (presets().getAllPresets()).first;
    EXPECT_EQ (itemsOf (probe->customBox()), userPart);
    EXPECT_EQ (userPart.size(), 3);

    EXPECT_EQ (selectedName(), "Charlie");
    EXPECT_EQ (loadCounter.loads, 0);
    runMessageLoop();
    EXPECT_EQ (loadCounter.loads, 0);
}

// The cases imply 24 factory entries. Index 0 to 23 selects factory ID index+1 (23 gives 24);
// index 24 onward selects custom ID index−23 (25 gives 2). Index −1, and 26 with only two user
// presets, clear both boxes.
TEST_F (PresetPanelTest, SelectsByPositionInTheWholeList)
{
    presets().savePreset ("Alpha");
    presets().savePreset ("Bravo");
    makePanel();

    struct Case
    {
        int index, factoryId, customId;
    };
    const Case cases[] = { { -1, 0, 0 }, { 0, 1, 0 }, { 23, 24, 0 }, { 24, 0, 1 }, { 25, 0, 2 }, { 26, 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        panel->selectPresetIndex (c.index, juce::dontSendNotification);
        EXPECT_EQ (probe->factoryBox().getSelectedId(), c.factoryId);
        EXPECT_EQ (probe->customBox().getSelectedId(), c.customId);
    }

    panel->selectPresetIndex (23, juce::dontSendNotification);
    EXPECT_EQ (probe->factoryBox().getText(), "Sunset Rebel");
    EXPECT_EQ (loadCounter.loads, 0);
}

// Cases 0 and 6 lie outside slots 1–5, so no slot name may change. For slots 1–5 only
// presetSlotNames[slot−1] and the matching "p<slot>n" state property take the chosen name.
TEST_F (PresetPanelTest, ChoosingAPresetLoadsItAndStoresItInTheCurrentSlot)
{
    presets().savePreset ("Alpha");

    struct Case
    {
        int slot;
        const char* box;
        const char* name;
    };
    const Case cases[] = { { 1, "factory", "Rokk" }, { 3, "custom", "Alpha" }, { 5, "factory", "Dreamscape" }, { 0, "factory", "Thrasher" }, { 6, "custom", "Alpha" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.slot) + " " + c.name);
        // Each case starts from a new panel showing The Rocker, loaded and then selected silently.
        // The gain edit after it is what the chosen preset must overwrite.
        makePanel();
        presets().loadPreset ("The Rocker");
        panel->selectPresetByName ("The Rocker", true);
        leaveFirstPage();
        const auto slotsBefore = processor->presetSlotNames;
        setParameter ("input gain", 7.0f);
        panel->presetSlot = c.slot;
        loadCounter.loads = 0;

        auto& box = juce::String (c.box) == "factory" ? probe->factoryBox() : probe->customBox();
        probe->choose (box, c.name);

        expectChosen (c.name);
        EXPECT_EQ (loadCounter.loads, 1);
        EXPECT_EQ (selectedName(), c.name);
        // The gain must move away from the edited 7.0, which shows that the file's value was
        // applied rather than the edit kept.
        EXPECT_GT (std::abs (parameter ("input gain") - 7.0f), 1e-3f) << "the preset's own value replaces the edit";
        for (int slot = 1; slot <= 5; ++slot)
        {
            EXPECT_EQ (processor->presetSlotNames[(size_t) slot - 1],
                       slot == c.slot ? juce::String (c.name) : slotsBefore[(size_t) slot - 1])
                << "slot " << slot;
            if (slot == c.slot)
            {
                EXPECT_EQ (state().getProperty ("p" + juce::String (slot) + "n").toString(), c.name);
            }
        }
    }
}

// The list is factory presets then user presets, and stepping wraps at both ends. With two user
// presets there are 26 entries, so forward from index 25 lands on 0 and back from 0 lands on 25.
TEST_F (PresetPanelTest, StepsThroughTheWholeListLoadingOnce)
{
    struct Case
    {
        const char* name;
        int userPresets;
        int startIndex; // position in the whole list; -1: the last entry
        bool forward;
        int expectedIndex;
    };
    const Case cases[] = {
        { "no user presets: from the last factory preset on to the first", 0, 23, true, 0 },
        { "from the last factory preset on to the first user preset", 2, 23, true, 24 },
        { "from the last user preset on to the first factory preset", 2, -1, true, 0 },
        { "from the first factory preset back to the last user preset", 2, 0, false, -1 },
        { "from the first user preset back to the last factory preset", 2, 24, false, 23 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The probe and panel go before the processor they reference; the folder is then emptied
        // so each case's user presets are the only ones.
        probe.reset();
        panel.reset();
        processor.reset();
        folder().deleteRecursively();
        processor = std::make_unique<EqAudioProcessor>();
        for (int i = 0; i < c.userPresets; ++i)
            presets().savePreset ("User " + juce::String (i));

        const auto all = presets().getAllPresets();
        // The start preset is loaded before the panel exists, so the panel shows it as selected
        // from construction and the click is the only load counted.
        presets().loadPreset (all[c.startIndex < 0 ? all.size() - 1 : c.startIndex]);
        makePanel();
        leaveFirstPage();

        if (c.forward)
            probe->clickNext();
        else
            probe->clickPrevious();
        runMessageLoop();

        const auto expected = all[c.expectedIndex < 0 ? all.size() - 1 : c.expectedIndex];
        expectChosen (expected);
        EXPECT_EQ (selectedName(), expected);
        EXPECT_EQ (loadCounter.loads, 1);
    }
}

TEST_F (PresetPanelTest, StepOnAListThatAnotherInstanceChangedLoadsAndShowsTheSamePreset)
{
    presets().savePreset ("Alpha");
    presets().loadPreset ("Sunset Rebel");
    makePanel();
    leaveFirstPage();

    // Another instance saves a preset: it lands right after the factory presets (newest first,
    // or first by name within the same second), where this panel still shows Alpha.
    ASSERT_TRUE (fileOf ("Alpha").copyFileTo (fileOf ("0 Newer")));
    ASSERT_EQ (presets().getAllPresets()[factoryPresetCount], "0 Newer");

    // The step must go by the manager's list as it reads now, where index 24 is "0 Newer", not by
    // the panel's stale custom box. The box is then rebuilt so the loaded name is listed and
    // selected.
    probe->clickNext();
    runMessageLoop();

    expectChosen ("0 Newer");
    EXPECT_EQ (selectedName(), "0 Newer");
    EXPECT_EQ (loadCounter.loads, 1);
    EXPECT_TRUE (itemsOf (probe->customBox()).contains ("0 Newer"));
}

// The FileChooser passed here was never launched, so its result is empty, as after a cancel.
TEST_F (PresetPanelTest, CancelledSaveChangesNothing)
{
    makePanel();
    probe->choose (probe->factoryBox(), "Rokk");
    setParameter ("input gain", 7.0f);
    leaveFirstPage();
    loadCounter.loads = 0;
    const auto filesBefore = folder().findChildFiles (juce::File::findFiles, false).size();

    panel->saveDialogFinished (juce::FileChooser ("cancelled"));
    runMessageLoop();

    expectNoLoad();
    EXPECT_NEAR (parameter ("input gain"), 7.0f, 1e-4f);
    EXPECT_EQ (presets().getCurrentPreset(), "Rokk");
    EXPECT_EQ (selectedName(), "Rokk");
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), filesBefore);
    EXPECT_EQ (openAlertWindow(), nullptr);
}

#if JUCE_WINDOWS
// On Windows the dialog is the system's own, run by JUCE on a thread of its own: the test finds
// it among the process's windows and types and clicks in it as the user would.
TEST_F (PresetPanelTest, SaveButtonOpensASaveDialogThatListsPresetsAndSavesTheTypedName)
{
    using test_support::SystemFileDialog;
    // Generous because the system dialog opens and fills its list on another thread.
    constexpr int dialogTimeoutMilliseconds = 30000;

    // Not a preset: the dialog's file type keeps it out of the list.
    ASSERT_TRUE (folder().getChildFile ("notes.txt").replaceWithText ("not a preset"));
    makePanel();
    leaveFirstPage();

    // Runs cancel first, then save, with the same typed name, so only the second pass may create
    // the file.
    for (const bool confirm : { false, true })
    {
        SCOPED_TRACE (confirm ? "saved" : "cancelled");
        probe->click (probe->saveButton());
        auto dialog = SystemFileDialog::waitForOne (dialogTimeoutMilliseconds);
        ASSERT_TRUE (dialog.isValid()) << "no dialog opened";
        SCOPED_TRACE (dialog.describe());

        EXPECT_EQ (dialog.title(), "Please enter the name of the preset to save");
        EXPECT_EQ (dialog.buttonText (IDOK), "Save");
        EXPECT_EQ (dialog.fileTypes(), juce::StringArray ("*.preset"));

        // The folder shown is the preset folder: the presets saved there are listed, nothing else.
        juce::StringArray listed;
        // The dialog fills its list some time after it appears, so the test polls until at least
        // one item is shown.
        SystemFileDialog::waitUntil (dialogTimeoutMilliseconds, [&] {
            listed = dialog.listedItems();
            return ! listed.isEmpty();
        });
        // Strips a shown ".preset" suffix so items compare with file names without extension;
        // items without the suffix stay unchanged.
        for (auto& item : listed)
            item = item.upToLastOccurrenceOf (".preset", false, false);
        for (const auto& preset : folder().findChildFiles (juce::File::findFiles, false, "*.preset"))
            EXPECT_TRUE (listed.contains (preset.getFileNameWithoutExtension())) << preset.getFileName();
        EXPECT_FALSE (listed.contains ("notes") || listed.contains ("notes.txt"));
        EXPECT_TRUE (listed.contains ("Rokk")) << "the presets already saved are listed";

        auto* nameField = dialog.fileNameEdit();
        ASSERT_NE (nameField, nullptr);
        ASSERT_TRUE (SystemFileDialog::setText (nameField, "Typed Name"));
        EXPECT_EQ (SystemFileDialog::textOf (nameField), "Typed Name");

        dialog.press (confirm ? IDOK : IDCANCEL);
        // Waits both for the window to close and for JUCE to end its modal state, so the panel's
        // callback has been dispatched before the checks.
        ASSERT_TRUE (SystemFileDialog::waitUntil (dialogTimeoutMilliseconds, [&] {
            return ! dialog.isOpen() && juce::Component::getCurrentlyModalComponent() == nullptr;
        })) << "the dialog did not close";
        runMessageLoop();

        // The dialog hands over the typed name in the folder it showed, with the preset extension.
        EXPECT_EQ (probe->dialogResult(), confirm ? fileOf ("Typed Name") : juce::File())
            << probe->dialogResult().getFullPathName();
        EXPECT_EQ (fileOf ("Typed Name").existsAsFile(), confirm);
        expectNoLoad();
    }

    // Only the confirmed pass saved, and a save makes its name current and puts it in the caption.
    EXPECT_EQ (presets().getCurrentPreset(), "Typed Name");
    EXPECT_EQ (caption.getText(), "Typed Name");
}
#else
namespace
{
// Depth-first, in child order: returns the first component of the type at any depth, or nullptr
// when there is none.
template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = findChild<Type> (*child))
            return found;
    }
    return nullptr;
}
} // namespace

// Off Windows the dialog is a JUCE component that is modal as soon as the click returns. Ending
// its modal state with 1 confirms and with 0 cancels; the panel's callback then runs on the
// message loop.
TEST_F (PresetPanelTest, SaveButtonOpensASaveDialogThatListsPresetsAndSavesTheTypedName)
{
    makePanel();
    leaveFirstPage();

    for (const bool confirm : { false, true })
    {
        SCOPED_TRACE (confirm ? "saved" : "cancelled");
        probe->click (probe->saveButton());
        auto* dialog = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (dialog, nullptr);
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_TRUE (browser->isSaveMode());
        // The browser's filter must accept an existing preset file, which is what lets saved
        // presets show in the list.
        EXPECT_TRUE (browser->isFileSuitable (fileOf ("Rokk"))) << "the presets already saved are listed";
        EXPECT_EQ (browser->getRoot(), folder());

        browser->setFileName ("Typed Name");
        dialog->exitModalState (confirm ? 1 : 0);
        runMessageLoop();

        EXPECT_EQ (fileOf ("Typed Name").existsAsFile(), confirm);
        expectNoLoad();
    }
}
#endif

// The name comes from the picked file's name with one ".preset" stripped, and the file is always
// written into the preset folder. So "Take.preset.preset" becomes "Take.preset", the dot in "Mr.
// Fuzz" stays, and nothing is written in the other folder.
TEST_F (PresetPanelTest, SaveTakesTheNameFromThePickedFileAndStoresIntoThePresetFolder)
{
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("elsewhere");
    struct Case
    {
        juce::File chosen;
        const char* name;
    };
    const Case cases[] = {
        { elsewhere.getChildFile ("My Sound"), "My Sound" },
        { elsewhere.getChildFile ("My Sound 2.preset"), "My Sound 2" },
        { folder().getChildFile ("Mr. Fuzz"), "Mr. Fuzz" },
        { folder().getChildFile ("Mr. Fuzz 2.preset"), "Mr. Fuzz 2" },
        { folder().getChildFile ("Take.preset.preset"), "Take.preset" },
    };

    // A dialog shows only folders that exist.
    ASSERT_TRUE (elsewhere.createDirectory());
    makePanel();
    // Slot 4 is stored at presetSlotNames[3], which each case checks.
    panel->presetSlot = 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        leaveFirstPage();
        setParameter ("input gain", 3.5f);
        loadCounter.loads = 0;

        probe->saveDialogChose (c.chosen);
        runMessageLoop();

        ASSERT_TRUE (fileOf (c.name).existsAsFile());
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findDirectories), 0) << "nothing lands in a subfolder";
        EXPECT_EQ (presets().getCurrentPreset(), c.name);
        EXPECT_EQ (selectedName(), c.name);
        EXPECT_EQ (processor->presetSlotNames[3], c.name);
        EXPECT_EQ (caption.getText(), c.name);
        expectNoLoad();
        // Saving does not reload: the unsaved 3.5 stays in force after the save.
        EXPECT_NEAR (parameter ("input gain"), 3.5f, 1e-4f);
        EXPECT_EQ (openAlertWindow(), nullptr);
    }
}

// The factory check ignores both the extension and letter case: "sunset rebel.preset" is refused
// like "Rokk". Each refusal must leave the folder listing and the factory file's content
// unchanged.
TEST_F (PresetPanelTest, SaveRefusesFactoryNamesAndNamesNoFileCanCarry)
{
    makePanel();
    // A backslash names a folder on Windows and is refused elsewhere; a control character is what
    // no file name can carry.
    const char* refused[] = { "Rokk", "Rokk.preset", "sunset rebel.preset", "Bad:Name", "Back\\slash.preset",
                              "Tab\tName.preset" };

    for (const auto* fileName : refused)
    {
        SCOPED_TRACE (fileName);
        const auto filesBefore = folder().findChildFiles (juce::File::findFiles, false);
        const auto rokkBefore = fileOf ("Rokk").loadFileAsString();
        leaveFirstPage();
        loadCounter.loads = 0;

        probe->saveDialogChose (folder().getChildFile (fileName));

        // Button 0 only dismisses the refusal; nothing may be saved after it.
        ASSERT_NE (openAlertWindow(), nullptr) << "the user is told why nothing was saved";
        EXPECT_TRUE (answerAlertWindow (0));
        EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false), filesBefore);
        EXPECT_EQ (fileOf ("Rokk").loadFileAsString(), rokkBefore);
        expectNoLoad();
    }
}

// "Save", a name typed into the dialog and the dialog confirmed, as the user does.
void PresetPanelTest::typeInSaveDialog (const juce::String& typed)
{
#if JUCE_WINDOWS
    // The system's dialog hands over the typed text read as a path in the folder it shows.
    probe->saveDialogChose (folder().getChildFile (typed));
#else
    // exitModalState only posts the result, so callers must pump the message loop before the save
    // has happened.
    probe->click (probe->saveButton());
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (dialog, nullptr);
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    browser->setFileName (typed);
    dialog->exitModalState (1);
#endif
}

// A name typed in the save dialog is stored as typed, spaces around it aside, or refused with the
// reason: never shortened to what the dialog made of it ("AC/DC Crunch" became "DC Crunch").
TEST_F (PresetPanelTest, SaveStoresTheNameAsTypedOrSaysWhyItCannot)
{
    // Leading and trailing spaces are trimmed, also before an extension, so " Spaced Out .preset"
    // is stored as "Spaced Out". Trimming comes before the factory check, so "  Rokk " is refused
    // as a factory preset.
    struct Case
    {
        const char* typed;
        const char* name;
        const char* reason; // nullptr: stored under the name
    };
    const Case cases[] = {
        { "AC/DC Crunch", "AC/DC Crunch", "\"/\"" },
        { "Live/Set/Lead.preset", "Live/Set/Lead", "\"/\"" },
        { "Bad:Name", "Bad:Name", "\":\"" },
        { "  Crunch Time  ", "Crunch Time", nullptr },
        { " Spaced Out .preset", "Spaced Out", nullptr },
        { "  Rokk ", "Rokk", "factory preset" },
    };

    makePanel();
    // Slot 2 is presetSlotNames[1], which a successful save must set and a refusal must leave as
    // it was.
    panel->presetSlot = 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto before = folder().findChildFiles (juce::File::findFilesAndDirectories, true);
        const auto slotBefore = processor->presetSlotNames[1];
        leaveFirstPage();
        loadCounter.loads = 0;

        typeInSaveDialog (c.typed);
        // Either outcome ends the wait: a refusal alert appearing, or the name becoming current.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return openAlertWindow() != nullptr || presets().getCurrentPreset() == c.name; }));

        if (c.reason == nullptr)
        {
            EXPECT_EQ (openAlertWindow(), nullptr);
            EXPECT_TRUE (fileOf (c.name).existsAsFile());
            EXPECT_EQ (presets().getCurrentPreset(), c.name);
            EXPECT_EQ (processor->presetSlotNames[1], c.name);
            EXPECT_EQ (caption.getText(), c.name);
            continue;
        }

        // The dialog hands a typed "/" over as the platform's folder separator.
        const auto separator = juce::String::charToString (juce::File::getSeparatorChar());
        auto* refusal = openAlertWindow();
        ASSERT_NE (refusal, nullptr) << "the user is told why nothing was saved";
        const auto message = refusal->getDescription();
        // On Windows "Live/Set/Lead" is expected quoted as "Live\Set\Lead", since the dialog hands
        // the typed slash over as the platform separator.
        EXPECT_TRUE (message.contains (juce::String (c.name).replace ("/", separator).quoted())) << message;
        EXPECT_TRUE (message.contains (juce::String (c.reason).replace ("/", separator))) << message;
        EXPECT_TRUE (answerAlertWindow (0));
        EXPECT_EQ (folder().findChildFiles (juce::File::findFilesAndDirectories, true), before)
            << "nothing written under a shortened name";
        EXPECT_EQ (processor->presetSlotNames[1], slotBefore);
        expectNoLoad();
    }
}

// The file saved with gain 2.0 is asked about twice: first declined with button 0, then replaced
// with button 1. Reloading it then reads 6.0, which shows the second save wrote the edited state.
// The name given with and without extension reaches the same file.
TEST_F (PresetPanelTest, SaveAsksBeforeReplacingAUserPreset)
{
    setParameter ("input gain", 2.0f);
    presets().savePreset ("Mine");
    const auto original = fileOf ("Mine").loadFileAsString();
    makePanel();
    setParameter ("input gain", 6.0f);

    probe->saveDialogChose (folder().getChildFile ("Mine.preset"));
    ASSERT_NE (openAlertWindow(), nullptr);
    EXPECT_EQ (fileOf ("Mine").loadFileAsString(), original) << "nothing is written before the answer";
    EXPECT_TRUE (answerAlertWindow (0));
    EXPECT_EQ (fileOf ("Mine").loadFileAsString(), original);

    probe->saveDialogChose (folder().getChildFile ("Mine"));
    EXPECT_TRUE (answerAlertWindow (1));
    EXPECT_NE (fileOf ("Mine").loadFileAsString(), original);
    presets().loadPreset ("Mine");
    EXPECT_NEAR (parameter ("input gain"), 6.0f, 1e-4f);
}

TEST_F (PresetPanelTest, SaveThatCannotBeWrittenSaysSoAndClaimsNothing)
{
    makePanel();
#if JUCE_WINDOWS
    // Another program holding the preset open without sharing it makes the replacement fail.
    ASSERT_TRUE (fileOf ("Blocked").replaceWithText ("held"));
    // A share mode of 0 lets no other handle open the file until it is closed, so the panel's
    // replacement fails.
    const auto held = CreateFileW (fileOf ("Blocked").getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (held, INVALID_HANDLE_VALUE);
#else
    // A folder (not empty) under the preset's file name: replacing it with a file fails.
    ASSERT_TRUE (fileOf ("Blocked").getChildFile ("inside.txt").create());
#endif
    const auto listed = probe->customBox().getNumItems();
    leaveFirstPage();
    loadCounter.loads = 0;

    probe->saveDialogChose (folder().getChildFile ("Blocked"));
    // The first alert asks about replacing and is accepted; the second reports the failure.
    EXPECT_TRUE (answerAlertWindow (1)) << "asked before replacing";
    ASSERT_NE (openAlertWindow(), nullptr) << "the user is told the preset was not saved";
    EXPECT_TRUE (answerAlertWindow (0));

#if JUCE_WINDOWS
    CloseHandle (held);
    EXPECT_EQ (fileOf ("Blocked").loadFileAsString(), "held");
#else
    EXPECT_TRUE (fileOf ("Blocked").isDirectory());
#endif
    EXPECT_EQ (caption.getText(), "old caption");
    EXPECT_NE (presets().getCurrentPreset(), "Blocked");
    // The custom box is counted before the save, so an entry added for the failed save would show
    // here.
    EXPECT_EQ (probe->customBox().getNumItems(), listed);
    expectNoLoad();
}

// Button 0 on the delete question keeps the file and its selection; button 1 deletes it, rebuilds
// the custom list, and leaves both boxes unselected and no preset current.
TEST_F (PresetPanelTest, DeleteAsksFirstThenRemovesTheUserPresetFromTheLists)
{
    presets().savePreset ("Alpha");
    presets().savePreset ("Bravo");
    makePanel();
    probe->choose (probe->customBox(), "Alpha");

    probe->clickDelete();
    ASSERT_NE (openAlertWindow(), nullptr);
    EXPECT_TRUE (fileOf ("Alpha").existsAsFile()) << "nothing is deleted before the answer";
    EXPECT_TRUE (answerAlertWindow (0));
    EXPECT_TRUE (fileOf ("Alpha").existsAsFile());
    EXPECT_EQ (selectedName(), "Alpha");

    probe->clickDelete();
    EXPECT_TRUE (answerAlertWindow (1));
    EXPECT_FALSE (fileOf ("Alpha").exists());
    EXPECT_EQ (itemsOf (probe->customBox()), juce::StringArray ("Bravo"));
    EXPECT_EQ (probe->factoryBox().getSelectedId(), 0);
    EXPECT_EQ (probe->customBox().getSelectedId(), 0);
    EXPECT_EQ (presets().getCurrentPreset(), "");
}

// The slots, the caption and the lists after the current slot's preset is deleted: nothing names
// it any more, and every slot click loads what it then shows.
TEST_F (PresetPanelTest, DeletingTheSlotsPresetLeavesNoSlotOrCaptionNamingIt)
{
    auto* editorsPanel = openEditorsPanel();
    ASSERT_NE (editorsPanel, nullptr);
    auto& central = *editorsPanel;
    probe.emplace (central.presetPanel);
    startCountingLoads();
    // Waits until the processor records the clicked slot as selected (index slot−1); the load
    // itself is waited for separately.
    const auto clickSlot = [&] (int slot) {
        central.presetButtons[slot - 1]->triggerClick();
        return runMessageLoopUntil ([&] { return processor->lastPresetButtonIndex == slot - 1; });
    };

    // Slot 1 holds a preset saved there; slot 3, the current one, gets it chosen from the bar.
    typeInSaveDialog ("Mine");
    // The save finishes on the message loop, hence the wait for slot 1 to be named.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return processor->presetSlotNames[0] == "Mine"; }));
    ASSERT_TRUE (clickSlot (3));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return presets().getCurrentPreset() == processor->presetSlotNames[2]; }));
    // Choosing from the bar with slot 3 current stores "Mine" there too, so two slots name it
    // before the delete.
    probe->choose (probe->customBox(), "Mine");
    ASSERT_EQ (processor->presetSlotNames[2], "Mine");
    ASSERT_EQ (central.mainCaptionLabel.getText(), "Mine");

    probe->clickDelete();
    ASSERT_TRUE (answerAlertWindow (1));
    ASSERT_FALSE (fileOf ("Mine").exists());

    EXPECT_FALSE (itemsOf (probe->customBox()).contains ("Mine"));
    EXPECT_NE (central.mainCaptionLabel.getText(), "Mine");
    for (int slot = 1; slot <= 5; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto name = processor->presetSlotNames[(size_t) slot - 1];
        // After the delete every slot must name an entry in one of the lists, and a stored "p<n>n"
        // property, where present, must match it.
        EXPECT_TRUE (itemsOf (probe->factoryBox()).contains (name) || itemsOf (probe->customBox()).contains (name))
            << name << " is no preset";
        const juce::Identifier stored ("p" + juce::String (slot) + "n");
        if (state().hasProperty (stored))
        {
            EXPECT_EQ (state().getProperty (stored).toString(), name) << "the host state names the same";
        }
    }

    // Away and back, as the player goes: each slot loads and shows its preset.
    for (const int slot : { 2, 1, 3, 2, 3 })
    {
        SCOPED_TRACE ("slot " + juce::String (slot));
        const auto name = processor->presetSlotNames[(size_t) slot - 1];
        loadCounter.loads = 0;
        ASSERT_TRUE (clickSlot (slot));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return presets().getCurrentPreset() == name; })) << "the slot loads " << name;
        EXPECT_EQ (loadCounter.loads, 1);
        EXPECT_EQ (central.mainCaptionLabel.getText(), name);
        EXPECT_EQ (selectedName(), name);
    }
}

// Button 1 on a factory preset only dismisses the refusal. Once the stored preset name is cleared,
// delete finds no name and opens no alert at all.
TEST_F (PresetPanelTest, DeleteRefusesFactoryPresetsAndIgnoresAnEmptyName)
{
    makePanel();
    probe->choose (probe->factoryBox(), "Rokk");

    probe->clickDelete();
    ASSERT_NE (openAlertWindow(), nullptr) << "the user is told why nothing was deleted";
    EXPECT_TRUE (answerAlertWindow (1));
    EXPECT_TRUE (fileOf ("Rokk").existsAsFile());
    EXPECT_EQ (presets().getCurrentPreset(), "Rokk");

    state().setProperty (StateProperty::presetName, "", nullptr);
    probe->clickDelete();
    EXPECT_EQ (openAlertWindow(), nullptr);
}

TEST_F (PresetPanelTest, PresetLoadKeepsTheSessionProperties)
{
    // Per case, the properties are first given the file's values and saved, then given the
    // session's values before loading. After the load each must hold the session's value, or stay
    // absent when the session had none.
    const juce::Identifier session[] = { StateProperty::bufferSizeInitialized, StateProperty::size,
                                         StateProperty::presetVisibility, "p1n", "p2n", "p3n", "p4n", "p5n" };

    // Session values to keep (absent: the property must stay absent) against the file's values.
    struct Case
    {
        const char* name;
        std::optional<juce::var> kept, inFile;
    };
    const Case cases[] = {
        { "the file's value does not replace the session's", juce::var ("session"), juce::var ("file") },
        { "a property the file lacks is not dropped", juce::var ("session"), std::nullopt },
        { "a property the session lacks is not brought in", std::nullopt, juce::var ("file") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setSessionProperties (session, c.inFile);
        setParameter ("input gain", 4.0f);
        presets().savePreset ("Stored");

        setSessionProperties (session, c.kept);
        setParameter ("input gain", 0.0f);
        makePanel();
        // Slot 0 keeps the panel from writing the slot-name properties, which are among those
        // checked.
        panel->presetSlot = 0; // the slot names stay as they are
        // Clears the selection so that choosing "Stored" is a change and fires the load.
        panel->selectPresetIndex (-1, juce::dontSendNotification);
        probe->choose (probe->customBox(), "Stored");

        EXPECT_EQ (loadCounter.loads, 1);
        EXPECT_NEAR (parameter ("input gain"), 4.0f, 1e-4f) << "the sound comes from the file";
        for (const auto& property : session)
        {
            SCOPED_TRACE (property.toString());
            EXPECT_EQ (state().hasProperty (property), c.kept.has_value());
            if (c.kept)
            {
                EXPECT_EQ (state().getProperty (property), *c.kept);
            }
        }
        // Removed so the next case saves it afresh with its own file values.
        fileOf ("Stored").deleteFile();
    }
}

// The delete question is still open when the panel is destroyed; answering "delete" afterwards
// must neither crash nor remove the file.
TEST_F (PresetPanelTest, AnAnswerArrivingAfterThePanelClosedDoesNothing)
{
    presets().savePreset ("Alpha");
    makePanel();
    probe->clickDelete();
    ASSERT_NE (openAlertWindow(), nullptr);

    probe.reset();
    panel.reset();
    EXPECT_TRUE (answerAlertWindow (1));
    EXPECT_TRUE (fileOf ("Alpha").existsAsFile());
}

TEST_F (PresetPanelTest, ChoiceInTheEditorsOwnPanelReturnsTheEditorToTheFirstPage)
{
    auto* editorsPanel = openEditorsPanel();
    ASSERT_NE (editorsPanel, nullptr);
    auto& central = *editorsPanel;
    // Moves the editor to the EQ page first, so the choice has a page to return from.
    central.bottomButtonClicked (central.eqButton);
    runMessageLoop();
    ASSERT_EQ (central.eqButton.toggled, 1);

    probe.emplace (central.presetPanel);
    startCountingLoads();
    probe->choose (probe->factoryBox(), "Thrasher");
    runMessageLoop();

    // The editor's own labels are checked in place of the fixture's, and the gain page and its
    // knob must be active again.
    expectChosen ("Thrasher", central.mainCaptionLabel, central.mainValueLabel);
    EXPECT_EQ (loadCounter.loads, 1);
    EXPECT_EQ (central.gainButton.toggled, 1);
    EXPECT_EQ (central.eqButton.toggled, 0);
    EXPECT_EQ (processor->currentMainKnobId, "amp gain");
}

TEST_F (PresetPanelTest, SelectsByNameSilentlyOrLoadingThroughTheDropDown)
{
    presets().savePreset ("Alpha");
    struct Case
    {
        const char* name;
        bool silently;
        const char* expectedSelection;
        int expectedLoads;
    };
    // Silent selection only moves the highlight. A non-silent one goes through the drop-down and
    // loads once. An unknown or empty name keeps the previous selection, Dreamscape, and loads
    // nothing.
    const Case cases[] = {
        { "Rokk", true, "Rokk", 0 },
        { "Alpha", true, "Alpha", 0 },
        { "Rokk", false, "Rokk", 1 },
        { "Alpha", false, "Alpha", 1 },
        { "Not There", false, "Dreamscape", 0 },
        { "", true, "Dreamscape", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + (c.silently ? " silently" : ""));
        makePanel();
        panel->selectPresetByName ("Dreamscape", true);
        loadCounter.loads = 0;

        panel->selectPresetByName (c.name, c.silently);
        runMessageLoop();

        EXPECT_EQ (selectedName(), c.expectedSelection);
        EXPECT_EQ (loadCounter.loads, c.expectedLoads);
        if (c.expectedLoads > 0)
            expectChosen (c.name);
    }
}

TEST_F (PresetPanelTest, APresetThatCannotBeReadIsReportedAndChangesNothing)
{
    // Only the name counts in the lists: a truncated user file, and a factory file that another
    // program has overwritten with text in an encoding no XML document shows.
    ASSERT_TRUE (fileOf ("Broken").replaceWithText ("<Gravelund><PARAM id=\"amp gain\""));
    ASSERT_TRUE (fileOf ("Rokk").replaceWithData ("\xff\xfe\x3c\x00\x47", 5));
    // The user file ends before its element closes, and the factory file no longer holds text an
    // XML parser can read; both names still appear in the lists.
    presets().loadPreset ("Sunset Rebel"); // the last factory preset: ">" arrives at Broken

    enum class Way
    {
        factoryBox,
        customBox,
        slotButton,
    };
    struct Case
    {
        const char* what;
        Way way;
        const char* name;
    };
    const Case cases[] = {
        { "chosen in the factory drop-down", Way::factoryBox, "Rokk" },
        { "chosen in the custom drop-down", Way::customBox, "Broken" },
        { "recalled by a preset slot", Way::slotButton, "Broken" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new editor per case, with slot 3 set to the unreadable preset so the slot button also
        // aims at it.
        editor.reset (processor->createEditorIfNeeded());
        auto* window = dynamic_cast<EqAudioProcessorEditor*> (editor.get());
        ASSERT_NE (window, nullptr);
        auto& central = window->centralComponents;
        probe.emplace (central.presetPanel);
        processor->presetSlotNames[2] = c.name;
        central.presetPanel.presetSlot = 2;
        leaveFirstPage();
        // Lets the new editor's pending messages run before counting starts, so they are not taken
        // for a load.
        runMessageLoop();
        startCountingLoads();
        setParameter ("input gain", 7.0f);
        const auto slotsBefore = processor->presetSlotNames;
        const auto captionBefore = central.mainCaptionLabel.getText();

        switch (c.way)
        {
            case Way::factoryBox:
                probe->choose (probe->factoryBox(), c.name);
                break;
            case Way::customBox:
                probe->choose (probe->customBox(), c.name);
                break;
            case Way::slotButton:
                central.presetButtonClicked (central.p3Button);
                break;
        }
        runMessageLoop();

        auto* alert = openAlertWindow();
        ASSERT_NE (alert, nullptr) << "the player is told";
        EXPECT_EQ (alert->getName(), "Load preset");
        // Button 1 only closes the report; the current preset, the gain edit, the caption and the
        // slot names must all be as before.
        EXPECT_TRUE (answerAlertWindow (1));

        expectNoLoad();
        EXPECT_EQ (presets().getCurrentPreset(), "Sunset Rebel");
        EXPECT_EQ (selectedName(), "Sunset Rebel") << "the drop-downs show the preset in use";
        EXPECT_NEAR (parameter ("input gain"), 7.0f, 1e-4f);
        EXPECT_EQ (central.mainCaptionLabel.getText(), captionBefore);
        EXPECT_EQ (processor->presetSlotNames, slotsBefore);
        EXPECT_EQ (openAlertWindow(), nullptr) << "told once";

        // Undone per case in reverse order, probe before the editor that owns its panel, since the
        // next case builds a new editor.
        state().removeListener (&loadCounter);
        probe.reset();
        editor.reset();
    }
}

TEST_F (PresetPanelTest, SteppingPassesOverPresetsThatCannotBeReadAndSaysSoOnce)
{
    // Refused, the current preset stays, so the next press would aim at the same file again:
    // the arrows walk on to the next preset that can be read.
    presets().savePreset ("Readable");
    presets().savePreset ("Broken");
    // Overwritten after saving, so "Broken" is listed among the user presets but cannot be read.
    ASSERT_TRUE (fileOf ("Broken").replaceWithText ("<Gravelund><PARAM id=\"amp gain\""));
    const auto all = presets().getAllPresets();
    // Saved last, "Broken" comes first among the user presets at index 24, with "Readable" at 25.
    // So forward from "Sunset Rebel" (23) and back from "Readable" both meet it.
    ASSERT_EQ (all.indexOf ("Broken"), 24) << "newest user preset first";

    struct Case
    {
        const char* from;
        bool forward;
        const char* expected;
    };
    const Case cases[] = {
        { "Sunset Rebel", true, "Readable" },
        { "Readable", false, "Sunset Rebel" },
    };

    makePanel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        presets().loadPreset (c.from);
        leaveFirstPage();
        loadCounter.loads = 0;

        if (c.forward)
            probe->clickNext();
        else
            probe->clickPrevious();
        runMessageLoop();

        auto* alert = openAlertWindow();
        ASSERT_NE (alert, nullptr) << "the player is told";
        EXPECT_EQ (alert->getName(), "Load preset");
        // Exactly one report for the skipped file, followed by one load of the next readable
        // preset in the direction of the step.
        EXPECT_TRUE (answerAlertWindow (1));
        EXPECT_EQ (openAlertWindow(), nullptr) << "told once";

        expectChosen (c.expected);
        EXPECT_EQ (selectedName(), c.expected);
        EXPECT_EQ (loadCounter.loads, 1);
    }
}

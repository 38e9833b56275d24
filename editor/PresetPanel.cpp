#include "editor/PresetPanel.h"

#include "editor/PluginEditor.h"
#include "processor/FactoryPresets.h"
#include "processor/StateProperties.h"

namespace Gui
{
namespace
{
constexpr juce::uint32 nearBlack = 0xff050505;
constexpr int margin = 4;

juce::String unreadableMessage (const juce::String& name)
{
    return "The preset \"" + name + "\" could not be read.";
}
} // namespace

PresetPanel::PresetPanel (Service::PresetManager& manager, EqAudioProcessor& owner, juce::Label& captionLabel,
                          juce::Label& valueLabel)
    : presetManager (manager),
      processor (owner)
{
    panelLookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colour (nearBlack));
    panelLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (nearBlack));
    panelLookAndFeel.setColour (juce::TextButton::buttonColourId, juce::Colour (nearBlack));

    configureButton (saveButton, "Save");
    configureButton (deleteButton, "Delete");
    configureButton (previousPresetButton, "<");
    configureButton (nextPresetButton, ">");

    configureBox (factoryPresetBox, "Factory presets");
    configureBox (customPresetBox, "Custom presets");

    loadPresetList (false, juce::dontSendNotification);

    for (auto* control : std::initializer_list<juce::Component*> { &factoryPresetBox, &customPresetBox, &saveButton,
                                                                   &deleteButton, &previousPresetButton,
                                                                   &nextPresetButton })
        control->setLookAndFeel (&panelLookAndFeel);

    presetNameLabel = &captionLabel;
    detailLabel = &valueLabel;
}

PresetPanel::~PresetPanel()
{
    for (auto* button : { &saveButton, &deleteButton, &previousPresetButton, &nextPresetButton })
    {
        button->setLookAndFeel (nullptr);
        button->removeListener (this);
    }

    for (auto* box : { &factoryPresetBox, &customPresetBox })
    {
        box->setLookAndFeel (nullptr);
        box->removeListener (this);
    }
}

void PresetPanel::configureButton (juce::TextButton& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (button);
    button.addListener (this);
}

void PresetPanel::configureBox (juce::ComboBox& box, const juce::String& textWhenNothingSelected)
{
    box.setTextWhenNothingSelected (textWhenNothingSelected);
    box.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (box);
    box.addListener (this);
}

void PresetPanel::resized()
{
    auto row = getLocalBounds().reduced (margin);
    const auto rowWidth = (float) row.getWidth();

    const auto place = [&row] (juce::Component& control, int width) {
        control.setBounds (row.removeFromLeft (width).reduced (margin));
    };

    place (saveButton, (int) (rowWidth * 0.2f));
    place (previousPresetButton, (int) (rowWidth * 0.1f));
    place (factoryPresetBox, (int) (rowWidth * 0.2f));
    place (customPresetBox, (int) (rowWidth * 0.2f));
    place (nextPresetButton, (int) (rowWidth * 0.1f));
    place (deleteButton, row.getWidth());
}

void PresetPanel::buttonClicked (juce::Button* button)
{
    const StateLock::ScopedLockType lock (processor.getStateLock());
    if (button == &saveButton)
        launchSaveDialog();
    else if (button == &previousPresetButton)
        stepPreset (false);
    else if (button == &nextPresetButton)
        stepPreset (true);
    else if (button == &deleteButton)
        deleteCurrentPreset();
}

//==============================================================================
// Save

void PresetPanel::launchSaveDialog()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Please enter the name of the preset to save",
                                                       Service::PresetManager::defaultPresetDirectory(),
                                                       "*." + Service::PresetManager::presetFileExtension, true);

    // JUCE's own browser (used where no desktop dialog is available) needs the file-selection
    // flag: without it the saved presets are not listed. Overwriting is asked about once the name
    // is known, against the preset folder rather than the folder the dialog shows.
    constexpr auto saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;
    fileChooser->launchAsync (saveFlags, [safeThis = juce::Component::SafePointer<PresetPanel> (this)] (
                                             const juce::FileChooser& chooser) {
        if (safeThis != nullptr)
            safeThis->saveDialogFinished (chooser);
    });
}

void PresetPanel::saveDialogFinished (const juce::FileChooser& chooser)
{
    const StateLock::ScopedLockType lock (processor.getStateLock());
    saveAs (chooser.getResult());
}

juce::String PresetPanel::presetNameForFile (const juce::File& chosen)
{
    // The dialog reads a separator typed in a name as a folder: "AC/DC Crunch" comes back as the
    // file "DC Crunch" in a folder "AC" that does not exist. A dialog only shows folders that
    // exist, so whatever lies below the last existing one is the text the user typed.
    auto shownFolder = chosen.getParentDirectory();
    while (! shownFolder.isDirectory() && shownFolder != shownFolder.getParentDirectory())
        shownFolder = shownFolder.getParentDirectory();

    auto typed = chosen.getRelativePathFrom (shownFolder);

    // A name may hold points of its own ("Capt. Crunch"): only the preset extension is cut.
    if (chosen.hasFileExtension (Service::PresetManager::presetFileExtension))
        typed = typed.dropLastCharacters (Service::PresetManager::presetFileExtension.length() + 1);

    return typed.trim();
}

bool PresetPanel::isFactoryPresetName (const juce::String& name)
{
    // Case-blind: on a case-insensitive file system "rokk" would be the factory file.
    for (const auto* factoryName : factoryPresetNames)
        if (name.equalsIgnoreCase (factoryName))
            return true;

    return false;
}

void PresetPanel::saveAs (const juce::File& chosen)
{
    // A cancelled dialog leaves everything as it is, unsaved edits included.
    if (chosen == juce::File())
        return;

    const auto name = presetNameForFile (chosen);

    if (isFactoryPresetName (name))
    {
        // Factory presets are written anew at every start: a preset saved under one would be lost.
        showRefusal ("Save preset", "\"" + name + "\" is the name of a factory preset. Please choose another name.");
        return;
    }

    // Never stored under anything but the name as typed: a name no file can carry is refused.
    if (const auto reason = Service::PresetManager::whyNameIsUnusable (name); reason.isNotEmpty())
    {
        showRefusal ("Save preset",
                     "A preset cannot be named \"" + name + "\": " + reason + ". Please choose another name.");
        return;
    }

    if (Service::PresetManager::presetFile (name).exists())
    {
        askToConfirm ("Save preset", "A preset named \"" + name + "\" already exists. Do you want to replace it?",
                      "Replace", [name] (PresetPanel& panel, bool overwrite) { panel.overwriteAnswered (name, overwrite); });
        return;
    }

    saveUnder (name);
}

void PresetPanel::overwriteAnswered (const juce::String& name, bool overwrite)
{
    const StateLock::ScopedLockType lock (processor.getStateLock());
    if (overwrite)
        saveUnder (name);
}

void PresetPanel::saveUnder (const juce::String& name)
{
    if (! presetManager.savePreset (name))
    {
        // A full disk or a folder in the way: the user must not believe the sound is kept.
        showRefusal ("Save preset", "The preset \"" + name + "\" could not be saved.");
        return;
    }

    // The sound on stage is the one just saved: the lists show the new name, the current slot
    // keeps it, and nothing is loaded again.
    loadPresetList (false, juce::dontSendNotification);
    storePresetInCurrentSlot (name);
    detailLabel->setText ({}, juce::dontSendNotification);
    presetNameLabel->setText (name, juce::dontSendNotification);
}

//==============================================================================
// Stepping and choosing

void PresetPanel::stepPreset (bool forward)
{
    auto result = Service::PresetManager::LoadResult::noFile;
    juce::String passedOver;
    const auto fadeIn = [this] { requestFadeIn(); };
    const int index = forward ? presetManager.loadNextPreset (&result, fadeIn, &passedOver)
                              : presetManager.loadPreviousPreset (&result, fadeIn, &passedOver);

    if (index < 0)
        return;

    if (passedOver.isNotEmpty() && result != Service::PresetManager::LoadResult::unreadable)
        showRefusal ("Load preset", unreadableMessage (passedOver));

    // Another instance may have changed the shared folder since the lists were filled: the
    // drop-downs follow the name that was loaded, never a position in an old list.
    const auto name = presetManager.getAllPresets()[index];

    if (result == Service::PresetManager::LoadResult::unreadable)
    {
        refuseUnreadablePreset (name);
        return;
    }

    if (result == Service::PresetManager::LoadResult::noFile)
        requestFadeIn();

    if (! listsHold (name))
        loadPresetList (false, juce::dontSendNotification);

    selectPresetByName (name, true);
    presetChosen (name);
}

bool PresetPanel::listsHold (const juce::String& name) const
{
    for (const auto* box : { &factoryPresetBox, &customPresetBox })
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i) == name)
                return true;

    return false;
}

void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &factoryPresetBox && box != &customPresetBox)
        return;
    const StateLock::ScopedLockType lock (processor.getStateLock());

    auto& other = box == &factoryPresetBox ? customPresetBox : factoryPresetBox;
    other.setSelectedId (0, juce::dontSendNotification);
    loadChosenPreset (box->getSelectedId() != 0 ? box->getText() : juce::String());
}

void PresetPanel::loadChosenPreset (const juce::String& name)
{
    const auto result = presetManager.loadPreset (name, [this] { requestFadeIn(); });

    if (result == Service::PresetManager::LoadResult::unreadable)
    {
        refuseUnreadablePreset (name);
        return;
    }

    if (result == Service::PresetManager::LoadResult::noFile)
        requestFadeIn();

    presetChosen (name);
}

void PresetPanel::requestFadeIn()
{
    processor.fadeInPending.exchange (true);
}

void PresetPanel::refuseUnreadablePreset (const juce::String& name)
{
    // Nothing was loaded: the sound, the slots and the page stay, and the drop-downs show the
    // preset still in use again.
    loadPresetList (false, juce::dontSendNotification);
    showRefusal ("Load preset", unreadableMessage (name));
}

void PresetPanel::presetChosen (const juce::String& name)
{
    storePresetInCurrentSlot (name);
    refreshAfterPresetLoad();
    detailLabel->setText ({}, juce::dontSendNotification);
    presetNameLabel->setText (name, juce::dontSendNotification);
}

void PresetPanel::storePresetInCurrentSlot (const juce::String& name)
{
    processor.setPresetSlotName (presetSlot, name);
}

void PresetPanel::refreshAfterPresetLoad()
{
    processor.restoreImpulseResponseSelection();

    auto& state = processor.valueTreeState.state;
    processor.lastBottomButtonIndex = 0;
    state.setProperty (StateProperty::lastBottomButton, 0, nullptr);
    state.setProperty (StateProperty::lastPresetButton, processor.lastPresetButtonIndex.load(), nullptr);

    if (auto* editor = processor.getOpenEditor())
        editor->centralComponents.restoreBottomButtonSelection();
}

//==============================================================================
// Delete

void PresetPanel::deleteCurrentPreset()
{
    const auto name = presetManager.getCurrentPreset();

    if (name.isEmpty())
        return;

    if (isFactoryPresetName (name))
    {
        showRefusal ("Delete preset", "\"" + name + "\" is a factory preset and cannot be deleted.");
        return;
    }

    askToConfirm ("Delete preset", "Do you want to delete the preset \"" + name + "\"?", "Delete",
                  [name] (PresetPanel& panel, bool confirmed) { panel.deleteAnswered (name, confirmed); });
}

void PresetPanel::deleteAnswered (const juce::String& name, bool confirmed)
{
    if (! confirmed)
        return;
    const StateLock::ScopedLockType lock (processor.getStateLock());

    presetManager.deletePreset (name);
    loadPresetList (true, juce::dontSendNotification);

    if (Service::PresetManager::presetFile (name).existsAsFile())
        return;

    // Nothing may go on naming the deleted preset: a slot that held it gets back the preset a new
    // instance gives it (a factory preset, which cannot be deleted), so every slot click loads
    // what its caption then shows; the caption stops naming a sound that has no file any more.
    for (int slot = 1; slot <= (int) processor.presetSlotNames.size(); ++slot)
        if (processor.presetSlotNames[(size_t) slot - 1] == name)
            processor.setPresetSlotName (slot, factoryPresetNames[slot - 1]);

    if (presetNameLabel->getText() == name)
        presetNameLabel->setText ({}, juce::dontSendNotification);
}

//==============================================================================
// Lists

void PresetPanel::loadPresetList (bool clearSelection, juce::NotificationType notification)
{
    factoryPresetBox.clear (juce::dontSendNotification);

    const auto all = presetManager.getAllPresets();
    const auto current = presetManager.getCurrentPreset();
    const auto [userPart, factoryPart] = Service::PresetManager::splitPresetList (all);

    factoryPresetBox.addItemList (factoryPart, 1);
    customPresetBox.clear (juce::dontSendNotification);
    customPresetBox.addItemList (userPart, 1);

    if (clearSelection)
        selectPresetIndex (-1, juce::dontSendNotification);
    else
        selectPresetIndex (all.indexOf (current), notification);
}

void PresetPanel::selectPresetIndex (int index, juce::NotificationType notification)
{
    if (index < factoryPresetCount)
    {
        factoryPresetBox.setSelectedId (factoryPresetBox.getItemId (index), notification);
        customPresetBox.setSelectedId (0, juce::dontSendNotification);
    }
    else
    {
        customPresetBox.setSelectedId (customPresetBox.getItemId (index - factoryPresetCount), notification);
        factoryPresetBox.setSelectedId (0, juce::dontSendNotification);
    }
}

void PresetPanel::selectPresetByName (const juce::String& name, bool silently)
{
    for (auto* box : { &factoryPresetBox, &customPresetBox })
    {
        auto& other = box == &factoryPresetBox ? customPresetBox : factoryPresetBox;

        for (int id = 1; id <= box->getNumItems(); ++id)
        {
            if (box->getItemText (id - 1) != name)
                continue;

            if (silently)
            {
                box->setSelectedId (id, juce::dontSendNotification);
                other.setSelectedId (0, juce::dontSendNotification);
            }
            else
            {
                box->setSelectedId (id, juce::sendNotificationAsync);
            }
            return;
        }
    }
}

//==============================================================================
// Dialogs

void PresetPanel::showRefusal (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (this),
                                  nullptr);
}

void PresetPanel::askToConfirm (const juce::String& title, const juce::String& message, const juce::String& confirmText,
                                std::function<void (PresetPanel&, bool)> answered)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton (confirmText)
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (this),
                                  [safeThis = juce::Component::SafePointer<PresetPanel> (this),
                                   answered = std::move (answered)] (int result) {
                                      // The first button answers 1, the second (and closing the box) 0.
                                      if (safeThis != nullptr)
                                          answered (*safeThis, result == 1);
                                  });
}

} // namespace Gui

#include "processor/PresetManager.h"

#include "processor/FactoryPresets.h"
#include "processor/StateDocument.h"
#include "processor/StateProperties.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace Service
{
namespace
{

juce::StringArray factoryNames()
{
    return juce::StringArray (factoryPresetNames, factoryPresetCount);
}

// The preset file form: default declaration, an empty line, CRLF line ends, attributes wrapped
// at 60 characters (JUCE's default text format).
juce::MemoryBlock presetFileBytes (const juce::XmlElement& xml)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

bool fileHolds (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! file.existsAsFile() || file.getSize() != static_cast<juce::int64> (bytes.getSize()))
        return false;

    juce::MemoryBlock existing;
    return file.loadFileAsData (existing) && existing == bytes;
}

// Writes beside the target, then renames over it, so a failed write (full disk, crash) never
// leaves a truncated preset. The temporary name never matches "*.preset" and does not grow
// with the preset name, so it neither shows in the list nor hits the file-name length limit.
bool replaceFileContent (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto temporary = target.getParentDirectory()
                               .getChildFile (".vantrel-" + juce::Uuid().toDashedString() + ".part");
    {
        juce::FileOutputStream out (temporary);

        if (! out.openedOk())
            return false;

        const bool written = out.write (bytes.getData(), bytes.getSize());
        out.flush();

        if (! written || out.getStatus().failed())
        {
            temporary.deleteFile();
            return false;
        }
    }

    // A short write (full disk, file size limit) is not always reported as an error.
    if (temporary.getSize() != static_cast<juce::int64> (bytes.getSize()))
    {
        temporary.deleteFile();
        return false;
    }

    if (temporary.replaceFileIn (target))
        return true;

    temporary.deleteFile();
    return false;
}

bool writePresetFile (const juce::File& target, const juce::XmlElement& xml, bool skipWhenIdentical)
{
    const auto bytes = presetFileBytes (xml);

    if (skipWhenIdentical && fileHolds (target, bytes))
        return true;

    return replaceFileContent (target, bytes);
}

#if JUCE_WINDOWS
// A name whose part before the first point is a device name ("CON", "nul.x", "COM1") opens the
// device instead of a file there.
bool isWindowsDeviceName (const juce::String& name)
{
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd();
    for (const auto* device : { "CON", "PRN", "AUX", "NUL" })
        if (stem.equalsIgnoreCase (device))
            return true;

    return stem.length() == 4 && (stem.startsWithIgnoreCase ("COM") || stem.startsWithIgnoreCase ("LPT"))
           && stem[3] >= '1' && stem[3] <= '9';
}
#endif

// Properties of the session rather than of the sound: the window size, the slot names, whether
// the preset bar is open and whether the standalone program has set its buffer size once. A
// preset load keeps them as they are, present or absent, whatever the file says.
void carryOverSessionProperties (const juce::ValueTree& from, juce::ValueTree& to)
{
    juce::Array<juce::Identifier> properties { StateProperty::bufferSizeInitialized, StateProperty::size,
                                               StateProperty::presetVisibility };
    for (int slot = 1; slot <= 5; ++slot)
        properties.add ("p" + juce::String (slot) + "n");

    for (const auto& property : properties)
    {
        if (from.hasProperty (property))
            to.setProperty (property, from.getProperty (property), nullptr);
        else
            to.removeProperty (property, nullptr);
    }
}

} // namespace

juce::File PresetManager::defaultPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (JucePlugin_Manufacturer)
        .getChildFile (juce::String (JucePlugin_Name) + " Presets");
}

bool PresetManager::isUsablePresetName (const juce::String& name)
{
    return whyNameIsUnusable (name).isEmpty();
}

juce::String PresetManager::whyNameIsUnusable (const juce::String& name)
{
    if (name.isEmpty())
        return "it is empty";

    if (name == "." || name == "..")
        return "it names a folder";

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return "it contains a control character";

        if (c == '/' || c == '\\' || c == ':')
            return "it contains \"" + juce::String::charToString (c) + "\", which a file name cannot hold";
#if JUCE_WINDOWS
        // Characters no Windows file name can hold: the file would silently not be written.
        if (c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*')
            return "it contains \"" + juce::String::charToString (c) + "\", which a Windows file name cannot hold";
#endif
    }

#if JUCE_WINDOWS
    if (isWindowsDeviceName (name))
        return "Windows keeps it for a device";
#endif
    return {};
}

juce::File PresetManager::presetFile (const juce::String& name)
{
    if (! isUsablePresetName (name))
        return {};

    const auto folder = defaultPresetDirectory();
    const auto file = folder.getChildFile (name + "." + presetFileExtension);

    // The checks above already keep every separator out; this is the last word on the matter.
    if (file.getParentDirectory() != folder)
        return {};

    return file;
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state, const StateLock& lock)
    : valueTreeState (state),
      stateLock (lock)
{
    const auto folder = defaultPresetDirectory();

    if (folder == juce::File() || ! folder.exists())
        folder.createDirectory(); // the outcome is not needed: every file operation checks its own

    const StateLock::ScopedLockType guard (stateLock);
    valueTreeState.state.addListener (this);
    followPresetNameOf (valueTreeState.state);
}

PresetManager::~PresetManager()
{
    const StateLock::ScopedLockType guard (stateLock);
    valueTreeState.state.removeListener (this);
}

void PresetManager::followPresetNameOf (juce::ValueTree& tree)
{
    currentPreset.referTo (tree.getPropertyAsValue (presetNameProperty, nullptr));
}

void PresetManager::valueTreeRedirected (juce::ValueTree& treeWhichHasBeenChanged)
{
    // Inside replaceState, whose callers hold the state lock already.
    followPresetNameOf (treeWhichHasBeenChanged);
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto file = presetFile (name);

    if (file == juce::File())
        return false;

    const StateLock::ScopedLockType guard (stateLock);

    // The file carries its own name, so the name is set before the copy is taken.
    const auto previousName = currentPreset.getValue();
    currentPreset.setValue (name);

    // copyState flushes the parameter values into the tree under the parameter state's lock.
    const auto xml = valueTreeState.copyState().createXml();
    if (xml != nullptr && writePresetFile (file, *xml, false))
        return true;

    // Nothing was kept under that name: the state must not claim otherwise.
    currentPreset.setValue (previousName);
    return false;
}

void PresetManager::savePresetXml (const juce::String& name, std::unique_ptr<juce::XmlElement> xml)
{
    const auto file = presetFile (name);

    if (file == juce::File() || xml == nullptr)
        return;

    {
        const StateLock::ScopedLockType guard (stateLock);
        currentPreset.setValue (name);
    }

    // Plug-in scans construct many processors: an unchanged factory file is left alone.
    writePresetFile (file, *xml, true); // a factory file that cannot be written is simply missing
}

PresetManager::LoadResult PresetManager::loadPreset (const juce::String& name,
                                                    const std::function<void()>& beforeReplacing)
{
    const auto file = presetFile (name);

    if (file == juce::File() || ! file.existsAsFile())
        return LoadResult::noFile;

    // A pipe or a device under a preset's name would block the read for ever.
    std::error_code error;
    if (! std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error))
        return LoadResult::unreadable;

    // A preset file is outside input just like a host chunk: a stray or hostile XML file must
    // not become the state that later host saves carry around. Its bytes are checked before
    // anything turns them into text.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return LoadResult::unreadable;
    const auto xml = parseStateDocument (bytes.getData(), bytes.getSize());

    if (xml == nullptr)
        return LoadResult::unreadable;

    StateDocument::replaceNonFiniteParameterValues (*xml, valueTreeState);

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return LoadResult::unreadable;

    const StateLock::ScopedLockType guard (stateLock);

    if (beforeReplacing)
        beforeReplacing();

    carryOverSessionProperties (valueTreeState.state, tree);
    valueTreeState.replaceState (tree);
    currentPreset.setValue (name);
    return LoadResult::loaded;
}

void PresetManager::deletePreset (const juce::String& name)
{
    const auto file = presetFile (name);

    if (file == juce::File() || ! file.existsAsFile())
        return;

    const StateLock::ScopedLockType guard (stateLock);
    if (file.deleteFile())
        currentPreset.setValue (juce::String());
}

juce::StringArray PresetManager::getAllPresets() const
{
    auto list = factoryNames();

    struct UserPreset
    {
        juce::String name;
        juce::int64 created;
    };

    std::vector<UserPreset> user;
    const auto files = defaultPresetDirectory().findChildFiles (juce::File::findFiles, false,
                                                                "*." + presetFileExtension);

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension();

        // Names that could not be loaded back are not offered.
        if (list.contains (name) || ! isUsablePresetName (name))
            continue;

        user.push_back ({ name, file.getCreationTime().toMilliseconds() });
    }

    // Newest first; equal times (whole seconds on most file systems) fall back to name order so
    // the list does not shuffle between calls.
    std::sort (user.begin(), user.end(), [] (const UserPreset& a, const UserPreset& b) {
        if (a.created != b.created)
            return a.created > b.created;
        return a.name < b.name;
    });

    for (const auto& preset : user)
        list.add (preset.name);

    return list;
}

std::pair<juce::StringArray, juce::StringArray> PresetManager::splitPresetList (juce::StringArray list)
{
    const int k = std::min (factoryPresetCount, list.size());
    juce::StringArray factoryPart, userPart;

    for (int i = 0; i < list.size(); ++i)
        (i < k ? factoryPart : userPart).add (list[i]);

    return { userPart, factoryPart };
}

juce::String PresetManager::getCurrentPreset() const
{
    const StateLock::ScopedLockType guard (stateLock);
    return currentPreset.toString();
}

int PresetManager::loadPreviousPreset (LoadResult* result, const std::function<void()>& beforeReplacing,
                                       juce::String* firstUnreadable)
{
    return stepPreset (-1, result, beforeReplacing, firstUnreadable);
}

int PresetManager::loadNextPreset (LoadResult* result, const std::function<void()>& beforeReplacing,
                                   juce::String* firstUnreadable)
{
    return stepPreset (1, result, beforeReplacing, firstUnreadable);
}

int PresetManager::stepPreset (int direction, LoadResult* result, const std::function<void()>& beforeReplacing,
                               juce::String* firstUnreadable)
{
    const auto list = getAllPresets();

    if (list.isEmpty())
        return -1;

    // One step: the preset it starts from stays the current one until it has loaded another.
    const StateLock::ScopedLockType guard (stateLock);

    // A file that cannot be read leaves the current preset as it was, so stepping from there
    // would aim at it again and again: it is passed over, each entry of the ring tried once.
    int i = list.indexOf (getCurrentPreset()); // exact comparison, first match
    if (i < 0)
        i = direction > 0 ? -1 : list.size();

    int firstRefused = -1;
    auto loaded = LoadResult::unreadable;
    for (int tried = 0; tried < list.size(); ++tried)
    {
        i = (i + direction + list.size()) % list.size();
        loaded = loadPreset (list[i], beforeReplacing);
        if (loaded != LoadResult::unreadable)
            break;
        if (firstRefused < 0)
            firstRefused = i;
    }

    if (firstUnreadable != nullptr)
        *firstUnreadable = firstRefused >= 0 ? list[firstRefused] : juce::String();
    if (result != nullptr)
        *result = loaded;
    return loaded == LoadResult::unreadable ? firstRefused : i;
}

} // namespace Service

// The preset service on a light processor that carries the real parameter layout (the full
// processor builds 38 models; the preset service needs only the parameter state).
#include "processor/FactoryPresetInstallation.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/PresetManager.h"

#ifndef _WIN32
 #include "support/PipeWatchdog.h"
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <sys/resource.h>
 #include <sys/stat.h>
#endif

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <set>

#include <map>
#include <thread>

namespace
{

using Service::PresetManager;

// Every audio callback is a no-op and the host state calls are empty, so this processor only owns
// the parameter state and the StateLock that PresetManager is built from. Tests read and change
// presets through valueTreeState directly.
class StateOnlyProcessor : public juce::AudioProcessor
{
public:
    StateOnlyProcessor()
    {
        // Seeds the properties the state tree carries before any preset is touched.
        // WritesTheXmlFileForm expects the version set here to reappear as a root attribute of
        // each saved file, and the presetName set here is what the tests read back as the current
        // preset.
        valueTreeState.state.setProperty ("presetName", "", nullptr);
        valueTreeState.state.setProperty ("version", "1.2.0", nullptr);
        valueTreeState.state.setProperty ("presetPath", "", nullptr);
    }

    const juce::String getName() const override { return "StateOnly"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    // The tree type given here is the root tag the tests expect in preset files and the one
    // loadPreset accepts. It is declared before stateLock, and the fixture hands both to
    // PresetManager.
    juce::AudioProcessorValueTreeState valueTreeState { *this, nullptr, "Gravelund", buildParameterLayout() };
    StateLock stateLock;
};

#ifdef _WIN32
// True only when ntdll.dll is loaded and exports wine_get_version.
// AFailedWriteKeepsThePreviousPreset uses it to skip a leftover temporary file that appears only
// in that environment.
bool runsUnderWine()
{
    const auto ntdll = GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
}
#endif

#ifdef _WIN32
// Builds one string holding code points 1 to 31, starting at 1 rather than 0.
// HostileNamesAreTreatedAsEmpty passes it to containsAnyOf to spot names whose planted file
// Windows refused to create.
juce::String controlCharacters()
{
    juce::String characters;
    for (juce::juce_wchar c = 1; c < 32; ++c)
        characters += juce::String::charToString (c);
    return characters;
}
#endif

// Wraps the first factoryPresetCount entries of factoryPresetNames. Several tests expect
// getAllPresets to begin with exactly this list.
juce::StringArray factoryNameList()
{
    return juce::StringArray (factoryPresetNames, factoryPresetCount);
}

class PresetManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Deleting the parent of the preset folder gives each test an empty tree one level up.
        // HostileNamesAreTreatedAsEmpty relies on this when it counts that parent's entries.
        // FolderIsTheDocumentsFolderAndIsCreated expects the folder to exist again once SetUp
        // ends.
        PresetManager::defaultPresetDirectory().getParentDirectory().deleteRecursively();
        manager = std::make_unique<PresetManager> (processor.valueTreeState, processor.stateLock);
    }

    // Drops the manager explicitly before the fixture's processor and its state go away.
    void TearDown() override { manager.reset(); }

    juce::File folder() const { return PresetManager::defaultPresetDirectory(); }

    juce::String presetName() const { return processor.valueTreeState.state["presetName"].toString(); }
    void setPresetName (const juce::String& name) { processor.valueTreeState.state.setProperty ("presetName", name, nullptr); }

    // A missing id is reported with the id in the failure message.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Reads the parameter in its own units, not the normalized 0 to 1 value.
    float value (const juce::String& id) { return processor.valueTreeState.getRawParameterValue (id)->load(); }

    // Converts from the parameter's units to 0 to 1 before notifying, so setValue ("amp gain",
    // 4.5f) stores 4.5 and value ("amp gain") reads it back.
    void setValue (const juce::String& id, float v)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (v));
    }

    // Keyed by paramID and covering only ranged parameters. std::map equality compares keys and
    // values alike, which lets the round-trip test compare whole snapshots.
    std::map<juce::String, float> allValues()
    {
        std::map<juce::String, float> values;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                values[ranged->paramID] = value (ranged->paramID);
        return values;
    }

    // Factory presets are numbered from 1. Each install leaves presetName at the preset just
    // installed, so after the loop it names the one at index factoryPresetCount - 1.
    void installAllFactoryPresets()
    {
        for (int n = 1; n <= factoryPresetCount; ++n)
            installFactoryPreset (*manager, n);
    }

    StateOnlyProcessor processor;
    std::unique_ptr<PresetManager> manager;
};

TEST_F (PresetManagerTest, FolderIsTheDocumentsFolderAndIsCreated)
{
#ifdef _WIN32
    // Windows keeps the documents folder in the user's profile (this process's own, in the tests).
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
#else
    // Off Windows the expected folder is the Documents folder under the home directory, spelled
    // out rather than taken from the platform lookup.
    const auto documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Documents");
#endif
    const auto expected = documents.getChildFile ("Orvelix DSP/Vantrel Presets");
    EXPECT_EQ (folder(), expected);
    EXPECT_TRUE (folder().isDirectory());
}

TEST_F (PresetManagerTest, ListsFactoryNamesThenUserPresetsNewestFirst)
{
    // With an empty folder the list is exactly the factory names, in their fixed order.
    EXPECT_EQ (manager->getAllPresets(), factoryNameList());

    manager->savePreset ("Older");
    // Creation times have whole-second resolution here: the next one must fall in a later second
    // (with a margin for a file system clock that lags the system's by a tick).
    const auto laterSecond = (juce::Time::getCurrentTime().toMilliseconds() / 1000 + 1) * 1000 + 50;
    // The millisecond counter is separate from the wall clock, so the wait ends within a minute
    // even if the wall clock stalls or steps back.
    const auto waitEnds = juce::Time::getMillisecondCounter() + 60000;
    while (juce::Time::getCurrentTime().toMilliseconds() < laterSecond && juce::Time::getMillisecondCounter() < waitEnds)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    manager->savePreset ("Newer");

    auto expected = factoryNameList();
    // User presets follow the factory names, newest first, so "Newer" comes before "Older".
    expected.addArray (juce::StringArray { "Newer", "Older" });
    EXPECT_EQ (manager->getAllPresets(), expected);
}

TEST_F (PresetManagerTest, ListsOnlyPresetFilesDirectlyInTheFolderAndNoFactoryNames)
{
    manager->savePreset ("Mine");
    // Rokk.preset has the same content as .Hidden.preset, yet only .Hidden is expected among the
    // user entries. The list therefore drops Rokk by its name alone.
    folder().getChildFile ("Rokk.preset").replaceWithText ("<Gravelund/>");
    folder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    // A directory, a file one level down and a non-.preset file must all stay out of the list. A
    // hidden file with the extension must still appear.
    folder().getChildFile ("Folder.preset").createDirectory();
    folder().getChildFile ("Sub").getChildFile ("Deep.preset").create();
    folder().getChildFile (".Hidden.preset").replaceWithText ("<Gravelund/>");

    auto list = manager->getAllPresets();
    // The binding takes user first and factory second, although the factory names come first in
    // the list.
    auto [user, factory] = PresetManager::splitPresetList (list);
    EXPECT_EQ (factory, factoryNameList());
    // A case-sensitive sort makes the check independent of creation order. "." sorts before "M",
    // so ".Hidden" comes first.
    user.sort (false);
    EXPECT_EQ (user, (juce::StringArray { ".Hidden", "Mine" }));
}

TEST_F (PresetManagerTest, SplitsAtTheFactoryCount)
{
    struct Case
    {
        int size;
        int user;
        int factory;
    };
    // Traces of the split at 24: a 30-entry list gives 24 factory entries and 6 user entries, with
    // user[0] == "n24". A list of 10 or fewer is all factory and has no user part.
    for (const auto& c : { Case { 0, 0, 0 }, Case { 10, 0, 10 }, Case { 24, 0, 24 }, Case { 30, 6, 24 } })
    {
        juce::StringArray list;
        for (int i = 0; i < c.size; ++i)
            list.add ("n" + juce::String (i));

        const auto [user, factory] = PresetManager::splitPresetList (list);
        EXPECT_EQ (user.size(), c.user) << c.size;
        EXPECT_EQ (factory.size(), c.factory) << c.size;
        if (c.user > 0)
        {
            EXPECT_EQ (user[0], "n24");
        }
        if (c.factory > 0)
        {
            EXPECT_EQ (factory[c.factory - 1], "n" + juce::String (c.factory - 1));
        }
    }
}

TEST_F (PresetManagerTest, SaveThenLoadRestoresEveryParameter)
{
    auto& p = processor.getParameters();
    // The layout is expected to hold 31 parameters. WritesTheXmlFileForm expects the same count of
    // child elements in a saved file.
    ASSERT_EQ (p.size(), 31);

    // Every parameter away from its default, then saved.
    for (int i = 0; i < p.size(); ++i)
        p[i]->setValueNotifyingHost (p[i]->getDefaultValue() < 0.5f ? 0.8f - 0.01f * (float) i
                                                                    : 0.1f + 0.01f * (float) i);
    // The snapshot is taken after stepped parameters have snapped, so it holds what a load must
    // reproduce.
    const auto saved = allValues();
    manager->savePreset ("Round Trip");
    EXPECT_EQ (presetName(), "Round Trip");

    for (auto* parameter : p)
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    setPresetName ("Something else");
    // Guards against a vacuous pass: if the reset changed nothing, the equality after loading
    // would prove nothing.
    ASSERT_NE (allValues(), saved);

    manager->loadPreset ("Round Trip");
    EXPECT_EQ (allValues(), saved);
    EXPECT_EQ (presetName(), "Round Trip");
    EXPECT_EQ (manager->getCurrentPreset(), "Round Trip");
}

TEST_F (PresetManagerTest, LoadsAPresetFileInAnyEncodingXmlAllows)
{
    // A preset as another program stores it, with characters beyond ASCII as they are (this
    // program writes them as character references): UTF-16 with its byte-order mark, or
    // ISO-8859-1 that the declaration names.
    const auto customIr = juce::String (juce::CharPointer_UTF8 ("/home/player/Caf\xc3\xa9 cabinet \xc2\xbd.wav"));
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Gravelund customIR=\"" + customIr
                      + "\">\r\n  <PARAM id=\"amp gain\" value=\"4.5\"/>\r\n</Gravelund>\r\n";

    const auto other = folder().getChildFile ("Other.preset");
    auto writeUtf16 = [&] {
        // With asUnicode and writeUnicodeHeaderBytes both true, replaceWithText writes UTF-16 with
        // a byte-order mark. The declaration is edited to name UTF-16 to match.
        return other.replaceWithText (text.replace ("encoding=\"UTF-8\"", "encoding=\"UTF-16\""), true, true, nullptr);
    };
    auto writeLatin1 = [&] {
        juce::MemoryOutputStream bytes;
        const auto declared = text.replace ("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"");
        // Writes each code point as a single byte. Every character in this text is below 256, so
        // the cast keeps each one whole as its ISO-8859-1 byte.
        for (auto p = declared.getCharPointer(); ! p.isEmpty();)
            bytes.writeByte ((char) p.getAndAdvance());
        return other.replaceWithData (bytes.getData(), bytes.getDataSize());
    };
    const std::pair<const char*, std::function<bool()>> cases[] = { { "UTF-16", writeUtf16 }, { "ISO-8859-1", writeLatin1 } };
    for (const auto& [what, write] : cases)
    {
        SCOPED_TRACE (what);
        // Each case overwrites the same Other.preset, so the load below always reads the encoding
        // just written.
        ASSERT_TRUE (write());
        setValue ("amp gain", 2.0f);
        // Clears customIR so the check after loading proves the path came from the file.
        processor.valueTreeState.state.setProperty ("customIR", "", nullptr);

        EXPECT_EQ (manager->loadPreset ("Other"), PresetManager::LoadResult::loaded);
        EXPECT_FLOAT_EQ (value ("amp gain"), 4.5f);
        EXPECT_EQ (processor.valueTreeState.state["customIR"].toString(), customIr);
        EXPECT_EQ (presetName(), "Other");
    }
}

TEST_F (PresetManagerTest, WritesTheXmlFileForm)
{
    // A long customIR path and an extra property make the root tag long enough that its attributes
    // must wrap.
    processor.valueTreeState.state.setProperty ("customIR", "/home/player/Impulse responses/Favourite cabinet.wav", nullptr);
    processor.valueTreeState.state.setProperty ("lastTouchedDropdown", false, nullptr);
    manager->savePreset ("My Sound");
    const auto file = folder().getChildFile ("My Sound.preset");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Reads the raw bytes so the line-ending check sees exactly what was written.
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Gravelund "));
    // The text starts with the declaration, so the first LF is never at index 0 and text[i - 1]
    // stays in range. Each LF must be preceded by CR.
    for (int i = text.indexOfChar ('\n'); i >= 0; i = text.indexOfChar (i + 1, '\n'))
        ASSERT_EQ (text[i - 1], '\r') << "bare LF at " << i;

    // Attributes wrap once a line passes 60 characters.
    const auto rootTag = text.fromFirstOccurrenceOf ("<Gravelund ", true, false).upToFirstOccurrenceOf (">", false, false);
    EXPECT_TRUE (rootTag.contains ("\r\n"));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "My Sound");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.2.0");
    EXPECT_EQ (xml->getNumChildElements(), 31);
    // A user preset sits directly after the factory names, at index factoryPresetCount.
    EXPECT_EQ (manager->getAllPresets()[factoryPresetCount], "My Sound");
}

TEST_F (PresetManagerTest, NamesWithPointsAndOrdinaryCharactersWork)
{
    // Covers leading dots, surrounding spaces, punctuation and non-ASCII letters. All of these
    // must count as usable names.
    const juce::String names[] = { "Capt. Crunch", "Mr. Clean", "..Two dots first", " Spaced ", "Fuzz & Friends (v2)",
                                   juce::String (juce::CharPointer_UTF8 ("S\xc3\xbc\xc3\x9f")) };
    for (const auto& name : names)
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (PresetManager::isUsablePresetName (name));
        setValue ("amp gain", 3.5f);
        manager->savePreset (name);
        ASSERT_TRUE (folder().getChildFile (name + ".preset").existsAsFile());
        // Capt. Crunch is also a factory name (installAllFactoryPresets writes Capt. Crunch.preset
        // elsewhere), and such a name is expected only once, as a factory entry. Hence the
        // either-or.
        EXPECT_TRUE (factoryNameList().contains (name) || manager->getAllPresets().contains (name));

        setValue ("amp gain", 9.0f);
        // Clears the name so the check below proves that loadPreset sets it.
        setPresetName ({});
        manager->loadPreset (name);
        EXPECT_FLOAT_EQ (value ("amp gain"), 3.5f);
        EXPECT_EQ (presetName(), name);

        manager->deletePreset (name);
        EXPECT_FALSE (folder().getChildFile (name + ".preset").exists());
        // Deleting the preset the state names clears that name.
        EXPECT_EQ (presetName(), "");
    }
}

#if JUCE_WINDOWS
TEST_F (PresetManagerTest, NamesNoWindowsFileCanCarryAreRefusedThere)
{
    // Characters Windows refuses in file names, and device names, which open the device instead.
    const juce::String refused[] = { "What?", "a<b", "a>b", "say \"hi\"", "pi|pe", "st*r",
                                     "CON", "con", "Nul.take", "AUX ", "COM1", "lpt9.x" };
    for (const auto& name : refused)
    {
        SCOPED_TRACE (name.quoted());
        setPresetName ("Before");
        EXPECT_FALSE (PresetManager::isUsablePresetName (name));
        EXPECT_FALSE (manager->savePreset (name));
        EXPECT_EQ (presetName(), "Before");
    }
    // After all the refusals the folder is still empty.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

    // These names only begin with a device name or go past the single-digit device numbers. Each
    // must be saved as a normal file.
    for (const juce::String name : { "Console", "COM10", "Con man", "LPT" })
    {
        SCOPED_TRACE (name.quoted());
        EXPECT_TRUE (manager->savePreset (name));
        EXPECT_TRUE (folder().getChildFile (name + ".preset").existsAsFile());
    }
}
#endif

TEST_F (PresetManagerTest, HostileNamesAreTreatedAsEmpty)
{
    // Empty and dot-only names, path separators of both kinds, a drive prefix, and control and DEL
    // characters.
    const juce::String hostile[] = { "", ".", "..", "../Escape", "../../Escape", "a/b", "/abs", "a\\b", "..\\up",
                                     "C:evil", "tab\tname", "new\nline", "nul\x01", "del\x7f" };

    for (const auto& name : hostile)
    {
        SCOPED_TRACE (name.quoted());
        EXPECT_FALSE (PresetManager::isUsablePresetName (name));
        // Every refused name maps to a default-constructed File rather than to a path.
        EXPECT_EQ (PresetManager::presetFile (name), juce::File());

        // Save: nothing written anywhere, the current name untouched.
        setPresetName ("Before");
        manager->savePreset (name);
        manager->savePresetXml (name, std::make_unique<juce::XmlElement> ("Gravelund"));
        EXPECT_EQ (presetName(), "Before");
        // The preset folder has no entries, and its parent holds only that folder, so nothing
        // landed one level up.
        EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (folder().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_FALSE (folder().getParentDirectory().getParentDirectory().getChildFile ("Escape.preset").exists());
        EXPECT_FALSE (juce::File ("/abs.preset").exists());

        // The empty name stops after the save checks.
        if (name.isEmpty())
            continue;

        // Load and delete: a valid preset planted where the name points is neither read nor removed.
        const juce::File planted (folder().getFullPathName() + "/" + name + ".preset");
        ASSERT_TRUE (planted.getParentDirectory().createDirectory());
        // The planted amp gain of 9.5 differs from the 2.0 set below, so any read of the file
        // would show up.
        const bool wasPlanted = planted.replaceWithText ("<Gravelund><PARAM id=\"amp gain\" value=\"9.5\"/></Gravelund>");
#ifdef _WIN32
        // Windows refuses control characters in file names: no such file can exist to be misread.
        if (! wasPlanted && name.containsAnyOf (controlCharacters()))
            continue;
#endif
        ASSERT_TRUE (wasPlanted);
        setValue ("amp gain", 2.0f);

        manager->loadPreset (name);
        // The value is unchanged, so the planted file was not applied.
        EXPECT_FLOAT_EQ (value ("amp gain"), 2.0f);
        EXPECT_EQ (presetName(), "Before");

        manager->deletePreset (name);
        EXPECT_TRUE (planted.existsAsFile());
        EXPECT_EQ (presetName(), "Before");

        planted.deleteFile();
        // Rebuilding the folder removes subfolders such as the one from "a/b", so the empty-folder
        // checks hold for the next name.
        folder().deleteRecursively();
        folder().createDirectory();
        // Removes anything left one and two levels above the folder, so the next name's escape
        // checks start clean.
        folder().getParentDirectory().getParentDirectory().getChildFile ("Escape.preset").deleteFile();
        folder().getParentDirectory().getChildFile ("Escape.preset").deleteFile();
    }
}

TEST_F (PresetManagerTest, LoadAcceptsOnlyASoundStateDocument)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool accepted;
    };
    // Root tags match in any letter case. A document type declaring entities is refused even
    // though its root tag is right.
    const Case cases[] = {
        { "state root", "<Gravelund><PARAM id=\"amp gain\" value=\"4.5\"/></Gravelund>", true },
        { "root in other letter case", "<gRAVELUND><PARAM id=\"amp gain\" value=\"4.5\"/></gRAVELUND>", true },
        { "processing instruction then text (once an endless loop)", "<Gravelund><?a?>b<PARAM id=\"amp gain\" value=\"4.5\"/></Gravelund>", true },
        { "other root", "<Settings><PARAM id=\"amp gain\" value=\"4.5\"/></Settings>", false },
        { "not XML", "amp gain = 4.5", false },
        { "empty file", "", false },
        { "document type with entities",
          "<?xml version=\"1.0\"?><!DOCTYPE Gravelund [<!ENTITY g \"4.5\">]>"
          "<Gravelund><PARAM id=\"amp gain\" value=\"&g;\"/></Gravelund>",
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder().getChildFile ("Stray.preset").replaceWithText (c.text);
        setValue ("amp gain", 2.0f);
        setPresetName ("Before");
        // A deep copy of the whole tree. isEquivalentTo below then shows that a refused load
        // changed no property or parameter.
        const auto before = processor.valueTreeState.copyState();

        EXPECT_EQ (manager->loadPreset ("Stray"), c.accepted ? PresetManager::LoadResult::loaded : PresetManager::LoadResult::unreadable);
        EXPECT_FLOAT_EQ (value ("amp gain"), c.accepted ? 4.5f : 2.0f);
        EXPECT_EQ (presetName(), c.accepted ? "Stray" : "Before");
        if (! c.accepted)
        {
            EXPECT_TRUE (processor.valueTreeState.copyState().isEquivalentTo (before));
        }
    }

    // Hostile files: deep nesting (also behind constructs a tag scanner and a parser may read
    // differently) and bytes that are not UTF-8. Each is refused and changes nothing.
    const auto deep = juce::String::repeatedString ("<a>", 30000);
    const std::string notUtf8 = "<Gravelund presetName=\"" + std::string (4096, '\x9d') + "\"><PARAM id=\"amp gain\" value=\"4.5\"/></Gravelund>";
    // Copies exactly the UTF-8 bytes of the text, with no byte-order mark or conversion.
    auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    const std::pair<const char*, juce::MemoryBlock> hostile[] = {
        { "deep", bytesOf ("<Gravelund>" + juce::String::repeatedString ("<a>", 100000)) },
        { "deep behind a comment", bytesOf ("<Gravelund <!--'--> >" + deep) },
        { "deep behind an end tag quote", bytesOf ("<Gravelund><b></b'>" + deep) },
        { "not UTF-8", juce::MemoryBlock (notUtf8.data(), notUtf8.size()) },
    };
    for (const auto& [what, bytes] : hostile)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (folder().getChildFile ("Hostile.preset").replaceWithData (bytes.getData(), bytes.getSize()));
        // The state is reset for each file, so the check after the load compares against a known
        // state.
        setValue ("amp gain", 2.0f);
        setPresetName ("Before");
        const auto before = processor.valueTreeState.copyState();
        EXPECT_EQ (manager->loadPreset ("Hostile"), PresetManager::LoadResult::unreadable);
        EXPECT_EQ (presetName(), "Before");
        EXPECT_TRUE (processor.valueTreeState.copyState().isEquivalentTo (before));
    }
}

// Windows keeps its pipes out of the file system: a folder cannot hold one.
#ifndef _WIN32
TEST_F (PresetManagerTest, APipeNamedLikeAPresetIsNeverOpened)
{
    const auto pipe = folder().getChildFile ("Pipe.preset");
    // A FIFO opened for reading blocks until a writer appears, so a load that opened it would
    // hang.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    setPresetName ("Before");

    // The watchdog gets the pipe path and a 10 s limit. finish() returning false is reported as
    // the load having blocked.
    PipeWatchdog watchdog (pipe.getFullPathName().toStdString(), std::chrono::seconds (10));
    manager->loadPreset ("Pipe");
    EXPECT_TRUE (watchdog.finish()) << "loading blocked on a pipe";
    EXPECT_EQ (presetName(), "Before");
    pipe.deleteFile();
}
#endif

TEST_F (PresetManagerTest, DeleteRemovesTheFileAndClearsTheNameOnlyOnSuccess)
{
    manager->savePreset ("Gone");
    ASSERT_TRUE (folder().getChildFile ("Gone.preset").existsAsFile());

    manager->deletePreset ("Gone");
    EXPECT_FALSE (folder().getChildFile ("Gone.preset").exists());
    EXPECT_EQ (presetName(), "");
    EXPECT_FALSE (manager->getAllPresets().contains ("Gone"));

    // Deleting a preset that no longer exists leaves the current name alone.
    setPresetName ("Other");
    manager->deletePreset ("Gone");
    EXPECT_EQ (presetName(), "Other");

    // A directory named like a preset is neither removed nor treated as a deleted preset.
    folder().getChildFile ("Folder.preset").createDirectory();
    manager->deletePreset ("Folder");
    EXPECT_TRUE (folder().getChildFile ("Folder.preset").isDirectory());
    EXPECT_EQ (presetName(), "Other");
}

TEST_F (PresetManagerTest, PreviousAndNextWrapAround)
{
    installAllFactoryPresets();

    struct Case
    {
        const char* current;
        bool next;
        int expected;
    };
    // The cases place The Rocker at index 0, Blue Haze at 2 and Sunset Rebel at 23. Stepping from
    // the ends wraps, so next after 23 gives 0 and previous from 0 gives 23. An empty or unlisted
    // name starts at the nearest end: next gives 0, previous gives 23.
    const Case cases[] = {
        { "Sunset Rebel", true, 0 },
        { "The Rocker", false, 23 },
        { "", false, 23 },
        { "", true, 0 },
        { "Not listed", true, 0 },
        { "Not listed", false, 23 },
        { "Blue Haze", true, 3 },
        { "Blue Haze", false, 1 },
    };

    const auto list = manager->getAllPresets();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + (c.next ? " next" : " previous"));
        setPresetName (c.current);
        // Each call returns the index it loaded, and the name is expected to match that list
        // entry.
        const int index = c.next ? manager->loadNextPreset() : manager->loadPreviousPreset();
        EXPECT_EQ (index, c.expected);
        EXPECT_EQ (presetName(), list[c.expected]);
    }

    // With a user preset the last entry is the user's.
    manager->savePreset ("Mine");
    setPresetName ("Mine");
    // "Mine" is the last entry at 24, so next wraps to 0. Previous from there, where the name is
    // now list[0], returns to 24.
    EXPECT_EQ (manager->loadNextPreset(), 0);
    EXPECT_EQ (manager->loadPreviousPreset(), 24);
    EXPECT_EQ (presetName(), "Mine");
}

TEST_F (PresetManagerTest, FollowsThePresetNameOfAReplacedState)
{
    auto restored = processor.valueTreeState.copyState();
    restored.setProperty ("presetName", "From the host", nullptr);
    // replaceState installs a new tree. The manager must read the name from that tree, not from
    // the one it was built with.
    processor.valueTreeState.replaceState (restored);
    EXPECT_EQ (manager->getCurrentPreset(), "From the host");

    manager->savePreset ("Saved after restore");
    // The save writes its name into the tree replaceState installed.
    EXPECT_EQ (processor.valueTreeState.state["presetName"].toString(), "Saved after restore");
}

TEST_F (PresetManagerTest, FactoryDocumentsSetEverySoundParameter)
{
    installAllFactoryPresets();
    EXPECT_EQ (presetName(), "Sunset Rebel");
    // Only the factory files are in the folder.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles, "*.preset"), factoryPresetCount);

    const char* soundIds[] = { "input gain", "output gain", "eq1", "eq2", "reverb", "delay mix",
                               "amp gain", "is amp 1", "ir selection", "noise gate" };
    std::set<int> amps, cabinets;
    std::set<float> gains;

    for (int n = 1; n <= factoryPresetCount; ++n)
    {
        const juce::String name (factoryPresetNames[n - 1]);
        SCOPED_TRACE (name);
        const auto xml = juce::parseXML (folder().getChildFile (name + ".preset"));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("Gravelund"));
        // Factory documents carry no presetName attribute, yet loading names the preset, so the
        // name comes from the file name.
        EXPECT_FALSE (xml->hasAttribute ("presetName"));

        // Every sound parameter is set by the document, whatever the state held before.
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
        manager->loadPreset (name);
        EXPECT_EQ (presetName(), name);

        for (const char* id : soundIds)
        {
            const auto* param = xml->getChildByAttribute ("id", id);
            ASSERT_NE (param, nullptr) << id;
            // The document value goes through convertTo0to1 and back, so it is compared after the
            // parameter's own clamping and snapping.
            EXPECT_FLOAT_EQ (value (id), parameter (id).convertFrom0to1 (parameter (id).convertTo0to1 (
                                             (float) param->getDoubleAttribute ("value"))))
                << id;
        }

        const float gain = value ("amp gain");
        // Doubled, the gain must be a whole number, so only multiples of 0.5 pass: 4.5 gives 9 and
        // passes, 4.3 gives 8.6 and fails.
        EXPECT_EQ (gain * 2.0f, std::round (gain * 2.0f)) << "amp gain between captured steps";
        amps.insert (value ("is amp 1") > 0.5f ? 1 : 2);
        cabinets.insert ((int) value ("ir selection"));
        gains.insert (gain);
        EXPECT_LT (value ("ir selection"), 18.0f) << "every factory preset uses a cabinet";
    }

    // Across the factory set both amps appear, along with at least 12 distinct cabinets and 12
    // distinct gains.
    EXPECT_EQ (amps.size(), 2u);
    EXPECT_GE (cabinets.size(), 12u);
    EXPECT_GE (gains.size(), 12u);
}

// Whether a file is still the very file it was, not a rewrite with the same content.
class FileIdentity
{
public:
    // Records the identity once, at construction. Later checks compare against it.
    explicit FileIdentity (const juce::File& f) : file (f)
    {
#ifdef _WIN32
        // Windows has no inode numbers (Wine reports 0): back-date the file instead. A rewrite
        // gives it the present time again.
        file.setLastModificationTime (backDated);
#else
        struct stat info
        {};
        // If stat fails, inode stays 0 and known() reports false.
        if (stat (file.getFullPathName().toRawUTF8(), &info) == 0)
            inode = info.st_ino;
#endif
    }

    bool known() const
    {
#ifdef _WIN32
        return file.getLastModificationTime() == backDated;
#else
        // An inode of 0 means nothing was recorded.
        return inode != 0;
#endif
    }

    bool isSameFile() const
    {
#ifdef _WIN32
        return file.getLastModificationTime() == backDated;
#else
        struct stat info
        {};
        // True only if the file can still be stat'ed and has the recorded inode. A file written
        // anew and moved into place has a different one.
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && info.st_ino == inode;
#endif
    }

private:
    juce::File file;
#ifdef _WIN32
    // A fixed past time that any rewrite replaces with the present.
    const juce::Time backDated { 2020, 0, 1, 12, 0, 0, 0, false };
#else
    ino_t inode = 0;
#endif
};

TEST_F (PresetManagerTest, InstallationRewritesOnlyChangedFactoryFiles)
{
    installAllFactoryPresets();
    const auto rocker = folder().getChildFile ("The Rocker.preset");
    const auto crunch = folder().getChildFile ("Capt. Crunch.preset");
    const auto original = rocker.loadFileAsString();
    const FileIdentity rockerIdentity (rocker);
    // Without a recorded identity, the same-file check below would prove nothing.
    ASSERT_TRUE (rockerIdentity.known());

    const auto thrasher = folder().getChildFile ("Thrasher.preset");
    // One factory file is edited and another deleted. The second install must restore both while
    // leaving the untouched one alone.
    crunch.replaceWithText ("<Gravelund user=\"edited\"/>");
    thrasher.deleteFile();
    // Set so the check below shows the install renamed the state again.
    setPresetName ("Mine");
    installAllFactoryPresets();

    EXPECT_TRUE (rockerIdentity.isSameFile()) << "an identical factory file was rewritten";
    EXPECT_EQ (rocker.loadFileAsString(), original);
    EXPECT_FALSE (crunch.loadFileAsString().contains ("edited"));
    EXPECT_TRUE (thrasher.existsAsFile());
    // Installing every preset again ends on the last one, whatever the state named before.
    EXPECT_EQ (presetName(), "Sunset Rebel");

    // Nothing is left beside the presets, and nothing goes through the temporary folder.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), factoryPresetCount);
    // The process's temporary directory is expected to hold nothing at all, so installation must
    // not stage files there.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               0);
}

TEST_F (PresetManagerTest, InstalledFileIsTheEmbeddedDocumentInThePresetForm)
{
    // Number 3 is Blue Haze, the preset at index 2 in the list.
    installFactoryPreset (*manager, 3);
    const auto installed = folder().getChildFile ("Blue Haze.preset");
    ASSERT_TRUE (installed.existsAsFile());

    const auto text = installed.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Gravelund"));
    EXPECT_EQ (presetName(), "Blue Haze");

    // The same tree as the shipped document, in the preset file form.
    const auto shipped = juce::parseXML (juce::File (VANTREL_TEST_DATA_DIR).getSiblingFile ("../resources/presets/3.preset"));
    ASSERT_NE (shipped, nullptr);
    // toString with default formatting yields the declaration and layout the installed file must
    // match byte for byte.
    EXPECT_EQ (text, shipped->toString());

    // Numbers outside the list install nothing.
    setPresetName ("Kept");
    // Numbers are valid from 1 to factoryPresetCount, so 0 and factoryPresetCount + 1 both fall
    // outside.
    installFactoryPreset (*manager, 0);
    installFactoryPreset (*manager, factoryPresetCount + 1);
    // A null document is not written and does not rename the state.
    manager->savePresetXml ("No document", nullptr);
    EXPECT_EQ (presetName(), "Kept");
    // Only Blue Haze.preset remains in the folder.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_F (PresetManagerTest, AFailedWriteKeepsThePreviousPreset)
{
    setValue ("amp gain", 4.0f);
    manager->savePreset ("Keeper");
    const auto file = folder().getChildFile ("Keeper.preset");
    const auto before = file.loadFileAsString();
    // The saved file is over 200 bytes, so the 100-byte size limit below cuts the next write
    // short.
    ASSERT_GT (before.length(), 200);

    setValue ("amp gain", 8.0f);
    setPresetName ("Before");
#ifdef _WIN32
    // Another program holding the preset open without sharing it makes the replacement fail.
    const auto locked = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE (locked, INVALID_HANDLE_VALUE);
    EXPECT_FALSE (manager->savePreset ("Keeper"));
    CloseHandle (locked);
#else
    // A file size limit cuts the next write short, as a full disk would.
    struct rlimit saved
    {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Only the soft limit is lowered, so the saved limit can be restored afterwards.
    limited.rlim_cur = 100;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

    EXPECT_FALSE (manager->savePreset ("Keeper"));

    // The limit and handler are restored before the checks that follow, because a failed EXPECT
    // does not return and later tests must write freely.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);
#endif

    // The failed save must leave the old file intact, not truncated or replaced.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (presetName(), "Before") << "the state names no preset that was not saved";
    juce::StringArray left;
    // Lists every entry, directories included, so a leftover temporary file would be counted.
    for (const auto& entry : folder().findChildFiles (juce::File::findFilesAndDirectories, false))
    {
#ifdef _WIN32
        // Wine's ReplaceFile leaves an empty file of its own ("rf" + hex + ".tmp", from
        // GetTempFileName) beside a locked target; Windows' ReplaceFile does not.
        if (runsUnderWine() && entry.getFileName().matchesWildcard ("rf*.tmp", true) && entry.getSize() == 0)
            continue;
#endif
        left.add (entry.getFileName());
    }
    // Only Keeper.preset may remain.
    EXPECT_EQ (left.size(), 1) << "a partial file was left: " << left.joinIntoString (", ");
}

} // namespace

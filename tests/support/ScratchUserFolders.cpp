/*
 * Builds a uniquely named scratch folder, with home and tmp subfolders, under the real temporary
 * folder. It then points HOME and the temporary-folder variables at those subfolders and clears
 * the XDG overrides. On Windows it also makes a documents subfolder and checks that JUCE now
 * reports it as the documents folder. Any failure returns a default File, which PrivateHome reads
 * as not created.
 */
#include "support/ScratchUserFolders.h"

#include <cstdlib>
#include <iostream>

namespace test_support
{
// On Windows a null value becomes an empty one, which removes the variable.
void setEnvironmentVariable (const char* name, const char* value)
{
#ifdef _WIN32
    // Also sets the process environment that Windows' own calls (GetTempPath) read.
    _putenv_s (name, value == nullptr ? "" : value);
#else
    if (value == nullptr)
        unsetenv (name);
    else
        setenv (name, value, 1);
#endif
}

void clearProductDocuments()
{
    juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Orvelix DSP").deleteRecursively();
}

juce::File useScratchUserFolders (const juce::String& purpose)
{
    const auto systemTemporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The fresh Uuid keeps test processes that run side by side from sharing a folder.
    const auto root = systemTemporary.getChildFile ("vantrel-" + purpose + "-" + juce::Uuid().toString());
    const auto home = root.getChildFile ("home");
    const auto temporary = root.getChildFile ("tmp");

    if (! home.createDirectory() || ! temporary.createDirectory())
    {
        std::cerr << "cannot create the scratch folder " << root.getFullPathName() << "\n";
        return {};
    }

    setEnvironmentVariable ("HOME", home.getFullPathName().toRawUTF8());
    setEnvironmentVariable ("XDG_CONFIG_HOME", nullptr);
    setEnvironmentVariable ("XDG_DOCUMENTS_DIR", nullptr);
#ifdef _WIN32
    setEnvironmentVariable ("TMP", temporary.getFullPathName().toRawUTF8());
    setEnvironmentVariable ("TEMP", temporary.getFullPathName().toRawUTF8());

    // The test prefix reads the documents folder from this variable (see the header).
    const auto documents = root.getChildFile ("documents");
    documents.createDirectory();
    setEnvironmentVariable ("VANTREL_TEST_DOCUMENTS", documents.getFullPathName().toRawUTF8());
    if (juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) != documents)
    {
        std::cerr << "The documents folder here is the user's own: run these tests through "
                     "tools/run-windows-tests.sh, whose prefix gives every test process its own.\n";
        // The caller gets a default File, so it never deletes this folder itself.
        root.deleteRecursively();
        return {};
    }
#else
    // The root was named from the temporary folder read before this change, so it stays outside
    // the new tmp.
    setEnvironmentVariable ("TMPDIR", temporary.getFullPathName().toRawUTF8());
#endif
    return root;
}
} // namespace test_support

// main of the editor test binaries: JUCE's GUI for the binary's lifetime (under Xvfb), and HOME
// and TMPDIR in a fresh temporary folder so the preset folder and settings are the test's own.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

namespace
{
// JUCE ignores X errors in a standalone program but leaves a test binary with Xlib's handler,
// which ends the process. Under Xvfb no window manager has created the atoms JUCE asks about
// when it opens a top-level window (a message box), so those requests fail harmlessly.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXError);

    char pattern[] = "/tmp/vantrel-editor-test-XXXXXX";
    const char* root = mkdtemp (pattern);
    if (root == nullptr)
        return 2;
    const std::string home = std::string (root) + "/home";
    const std::string tmp = std::string (root) + "/tmp";
    juce::File (home).createDirectory();
    juce::File (tmp).createDirectory();
    setenv ("HOME", home.c_str(), 1);
    setenv ("TMPDIR", tmp.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DOCUMENTS_DIR");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    juce::File (root).deleteRecursively();
    return result;
}

// main of the editor test binaries: JUCE's GUI for the binary's lifetime (under Xvfb), and HOME
// and TMPDIR in a fresh temporary folder so the preset folder and settings are the test's own.
#include "support/RunTestsWithJuce.h"

#include <juce_gui_basics/juce_gui_basics.h>

#ifndef _WIN32
 #include <X11/Xlib.h>
#endif

#ifndef _WIN32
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
#endif

int main (int argc, char** argv)
{
#ifndef _WIN32
    XSetErrorHandler (ignoreXError);
#endif

    return test_support::runTestsWithJuce (argc, argv, "editor-test");
}

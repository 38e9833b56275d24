#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace test_support
{
// Points HOME and TMPDIR at a fresh folder for the life of a test program, so the preset folder
// and settings the processor writes are its own and the user's files stay untouched; deletes the
// folder at the end. Construct it before JUCE starts and let it outlive JUCE's shutdown.
class PrivateHome
{
public:
    explicit PrivateHome (const juce::String& prefix)
    {
        const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
        root = temp.getChildFile (prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                   .getNonexistentSibling (false);
        const auto home = root.getChildFile ("home");
        const auto tmp = root.getChildFile ("tmp");
        created = home.createDirectory().wasOk() && tmp.createDirectory().wasOk();

        setVariable ("HOME", home.getFullPathName());
        setVariable ("TMPDIR", tmp.getFullPathName());
        clearVariable ("XDG_CONFIG_HOME");
        clearVariable ("XDG_DOCUMENTS_DIR");
    }

    ~PrivateHome() { root.deleteRecursively(); }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    bool wasCreated() const { return created; }

private:
    static void setVariable (const char* name, const juce::String& value)
    {
#if JUCE_WINDOWS
        _putenv_s (name, value.toRawUTF8());
#else
        setenv (name, value.toRawUTF8(), 1);
#endif
    }

    static void clearVariable (const char* name)
    {
#if JUCE_WINDOWS
        _putenv_s (name, ""); // an empty value removes the variable there
#else
        unsetenv (name);
#endif
    }

    juce::File root;
    bool created = false;
};
} // namespace test_support

#pragma once

#include "support/ScratchUserFolders.h"

#include <juce_core/juce_core.h>

namespace test_support
{
// The user's folders (HOME, the temporary folder, and on Windows the disposable documents
// folder) in a fresh scratch folder for the life of a program, so the preset folder and settings
// the processor writes are its own and the user's files stay untouched; deletes the folder at the
// end. Construct it before JUCE starts and let it outlive JUCE's shutdown.
class PrivateHome
{
public:
    explicit PrivateHome (const juce::String& purpose) : root (useScratchUserFolders (purpose)) {}

    ~PrivateHome()
    {
        if (wasCreated())
            root.deleteRecursively();
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    bool wasCreated() const { return root != juce::File(); }

private:
    juce::File root;
};
} // namespace test_support

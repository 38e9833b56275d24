#pragma once

#include <juce_core/juce_core.h>

namespace test_support
{
// Points the user's folders of this test process at a fresh scratch folder, so no test reads
// or writes the user's own files: HOME and the temporary folder on every platform.
//
// Windows has no per-process documents folder (it comes from the user's profile; under Wine
// from the prefix). There the test runner must declare the documents folder disposable by
// setting VANTREL_TEST_DISPOSABLE_DOCUMENTS=1 (tools/run-windows-tests.sh runs the tests in a
// prefix of their own), and the processes that use it must not overlap (CTest's resource lock);
// the product's folder in it is then cleared, as a fresh HOME starts elsewhere.
//
// Returns the scratch folder, or an invalid File (and says why on stderr) when the user's
// files cannot be kept safe.
juce::File useScratchUserFolders (const juce::String& purpose);

void setEnvironmentVariable (const char* name, const char* value);

// Removes the product's folder from the user's documents: only for a disposable documents
// folder (see above).
void clearProductDocuments();
} // namespace test_support

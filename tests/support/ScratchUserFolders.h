#pragma once

#include <juce_core/juce_core.h>

namespace test_support
{
// Points the user's folders of this test process at a fresh scratch folder, so no test reads
// or writes the user's own files: HOME and the temporary folder on every platform.
//
// Windows takes the documents folder from the user's profile, not from HOME. The prefix that
// tools/run-windows-tests.sh makes reads it from the variable VANTREL_TEST_DOCUMENTS, which this
// sets per process, so test processes can run side by side; anywhere else the documents folder
// would be the user's own, and this refuses.
//
// Returns the scratch folder, or an invalid File (and says why on stderr) when the user's
// files cannot be kept safe.
juce::File useScratchUserFolders (const juce::String& purpose);

void setEnvironmentVariable (const char* name, const char* value);

// Removes the product's folder from the documents folder: only for a scratch documents folder
// (see above).
void clearProductDocuments();
} // namespace test_support

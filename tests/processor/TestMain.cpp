// main of the processor test binaries: JUCE's message manager for the binary's lifetime, and
// the user's folders in a fresh scratch folder so no test touches the user's files (each test
// then gets a folder of its own inside it).
#include "ProcessorFixture.h"
#include "support/RunTestsWithJuce.h"

int main (int argc, char** argv)
{
    return test_support::runTestsWithJuce (argc, argv, "test");
}

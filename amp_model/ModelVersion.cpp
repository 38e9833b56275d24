/*
 * Splits "major.minor.patch" at the first two dots, parses each part with std::stoi and rethrows
 * its errors with the whole text, then accepts only major 0, minor 5.
 */
#include "amp_model/ModelVersion.h"

#include <sstream>
#include <stdexcept>

namespace
{
int parseComponent (const std::string& part, const std::string& versionText)
{
    try
    {
        // stoi skips leading blanks and stops at the first non-digit, so "5a" reads 5; an empty
        // part throws invalid_argument, as in "0.5".
        return std::stoi (part);
    }
    catch (const std::invalid_argument&)
    {
        throw std::invalid_argument ("Invalid version string: " + versionText);
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range ("Version string out of range: " + versionText);
    }
}
} // namespace

ModelVersion parseModelVersion (const std::string& versionText)
{
    std::istringstream stream (versionText);
    std::string majorPart, minorPart, patchPart;
    std::getline (stream, majorPart, '.');
    std::getline (stream, minorPart, '.');
    std::getline (stream, patchPart);

    ModelVersion version;
    version.major = parseComponent (majorPart, versionText);
    version.minor = parseComponent (minorPart, versionText);
    version.patch = parseComponent (patchPart, versionText);

    // stoi accepts a sign, so "-1" parses and is rejected here.
    if (version.major < 0 || version.minor < 0 || version.patch < 0)
        throw std::invalid_argument ("Negative version component: " + versionText);
    return version;
}

void verifyModelVersion (const std::string& versionText)
{
    const auto version = parseModelVersion (versionText);
    // The patch is not checked: "0.5.99" is accepted.
    if (version.major != 0 || version.minor != 5)
        throw std::runtime_error ("Model config is an unsupported version " + versionText
                                  + ". Try either converting the model to a more recent version, or update your version of the plug-in.");
}

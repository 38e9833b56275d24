#pragma once

#include <string>

struct ModelVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

// "major.minor.patch"; throws std::invalid_argument or std::out_of_range naming the text.
ModelVersion parseModelVersion (const std::string& versionText);

// Accepts 0.5.x; throws std::runtime_error otherwise.
void verifyModelVersion (const std::string& versionText);

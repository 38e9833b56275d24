#pragma once

#include "amp_model/ModelDescription.h"

#include <string>

namespace test_support
{
// Reads a model file the way the plug-in's catalogue does: the six known members, and only the
// weights written as floating-point numbers (with a point or an exponent).
ModelDescription readModelFile (const std::string& path);
} // namespace test_support

/*
 * Keeps the single registered finder; find calls it, or returns an empty Access when none is
 * registered.
 */
#include "editor/StandaloneAudio.h"

namespace StandaloneAudio
{
namespace
{
Finder registeredFinder = nullptr;
} // namespace

void registerFinder (Finder finder)
{
    registeredFinder = finder;
}

Access find()
{
    return registeredFinder != nullptr ? registeredFinder() : Access {};
}
} // namespace StandaloneAudio

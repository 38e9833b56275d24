#pragma once

namespace Service
{
class PresetManager;
}

// Writes factory preset `number` (1 to factoryPresetCount) from the embedded resources into the
// preset folder under its factory name, through the preset service. A missing or unreadable
// document is skipped; construction goes on.
void installFactoryPreset (Service::PresetManager& presetManager, int number);

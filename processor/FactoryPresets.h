#pragma once

#include <iterator>

// The factory presets in list order. Each name is also the file name its document is installed
// under, and the first five are the default names of the five preset slots.
inline constexpr const char* factoryPresetNames[] = {
    "The Rocker",
    "Capt. Crunch",
    "Blue Haze",
    "Soaring Lead",
    "Cleaning Up",
    "Sweet Tea Blues",
    "Rokk",
    "Crisp & Clear",
    "Modern Singles",
    "Modern Rhythms",
    "Anger Management",
    "Psychedlica",
    "Flying Solo",
    "Texas Blooze",
    "Vibin'",
    "Dreamscape",
    "Thrasher",
    "Down Under",
    "Golden Overdrive",
    "Neon Drive",
    "Sugar & Fire",
    "Static Motion",
    "Echo Canyon",
    "Sunset Rebel",
};

inline constexpr int factoryPresetCount = static_cast<int> (std::size (factoryPresetNames));

static_assert (factoryPresetCount == 24, "the preset panel and the installer expect 24 factory presets");

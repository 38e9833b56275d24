#pragma once

// Properties on the root of the parameter state tree, beside the PARAM children. The state
// chunk and the preset files carry them.
namespace StateProperty
{
inline constexpr const char* presetName = "presetName";
inline constexpr const char* version = "version";
inline constexpr const char* presetPath = "presetPath";
inline constexpr const char* lastTouchedDropdown = "lastTouchedDropdown";
inline constexpr const char* lastPresetButton = "lastPresetButton";
inline constexpr const char* lastBottomButton = "lastBottomButton";
inline constexpr const char* presetVisibility = "presetVisibility";
inline constexpr const char* size = "size";
inline constexpr const char* customIR = "customIR";
inline constexpr const char* customIROption = "customIROption";
inline constexpr const char* customIrOff = "customIrOff";
inline constexpr const char* bufferSizeInitialized = "bufferSizeInitialized";
// The names of preset slots 1 to 5.
inline constexpr const char* slotNames[] = { "p1n", "p2n", "p3n", "p4n", "p5n" };
} // namespace StateProperty

inline constexpr const char* stateType = "Gravelund";

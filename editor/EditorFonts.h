#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's typefaces, embedded in the binary: a desktop without the faces the artwork was
// designed around would otherwise substitute a regular-weight face of other widths, losing bold
// and overflowing the captions. Message thread only.
namespace EditorFonts
{
// The sans-serif face of every caption, label and control text (metric-compatible with Arial).
juce::Font arial (float height, bool bold = false);

// The condensed bold display face of the big captions (in place of Impact), with lower case for
// units and preset names.
juce::Font display (float height);
} // namespace EditorFonts

#pragma once

#include <juce_graphics/juce_graphics.h>

#include <future>
#include <utility>
#include <vector>

// The large images of the editor's first paint take most of a first opening. This starts
// decoding them on worker threads as the editor begins to build, so the decoding overlaps the
// building of the components and the loading of the fonts; paint then collects them.
class ArtworkPreloader
{
public:
    // Starts decoding what the first paint shows and JUCE's image cache does not hold yet: the
    // background, its light and the plate under the big dial of the page shown.
    explicit ArtworkPreloader (bool impulseResponsePage);

    // Waits for the images still decoding and puts them into JUCE's image cache under the key
    // its lookup from memory uses (the data's address), where paint finds them. Message thread.
    void collect();

private:
    std::vector<std::pair<const char*, std::future<juce::Image>>> decoding;
};

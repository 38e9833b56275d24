/*
 * Decodes embedded editor images on worker threads, skipping any the image cache already holds.
 * The constructor starts one task per missing image, and collect blocks on each task and stores
 * its image in the cache under the address of the image's embedded data.
 */
#include "editor/ArtworkPreloader.h"

#include <BinaryData.h>

namespace
{
juce::int64 cacheKey (const char* data)
{
    return (juce::int64) (juce::pointer_sized_int) data;
}
} // namespace

ArtworkPreloader::ArtworkPreloader (bool impulseResponsePage)
{
    struct Resource
    {
        const char* data;
        int size;
    };
    const Resource resources[] = {
        { BinaryData::background_png, BinaryData::background_pngSize },
        { BinaryData::bglight_png, BinaryData::bglight_pngSize },
        impulseResponsePage ? Resource { BinaryData::buttonbigir_png, BinaryData::buttonbigir_pngSize }
                            : Resource { BinaryData::buttonbig_png, BinaryData::buttonbig_pngSize },
    };

    for (const auto& r : resources)
    {
        if (juce::ImageCache::getFromHashCode (cacheKey (r.data)).isValid())
            continue;
        // The lambda captures the resource by value, so the worker never refers to the local array
        // after the constructor returns.
        decoding.emplace_back (r.data, std::async (std::launch::async, [r] {
                                   return juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
                               }));
    }
}

void ArtworkPreloader::collect()
{
    for (auto& [data, image] : decoding)
        juce::ImageCache::addImageToCache (image.get(), cacheKey (data));
    decoding.clear();
}

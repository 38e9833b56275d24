/*
 * Builds and prepares each audio-path processor once, then runs each one at every block length
 * while a counter watches the heap, and expects zero allocations per run. All runs share the same
 * buffers and processor objects, so state carries over from one block length to the next. Each
 * Block pairs a label for failure messages with a lambda that takes the frame count.
 */
#include "dsp/BandFilter.h"
#include "dsp/DelayLine.h"
#include "dsp/HighShelfFilter.h"
#include "dsp/RateConversionWrapper.h"
#include "dsp/SchroederReverb.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Once prepared on the message thread, every block runs without touching the heap,
// whatever the block length (up to and beyond the 8192-frame work buffers).
TEST (AudioPathAllocation, PreparedBlocksDoNotAllocate)
{
    // The vectors below hold 20000 frames, the longest length here, so no run goes past their
    // ends.
    const int blockLengths[] = { 1, 32, 128, 441, 8192, 8193, 20000 };
    std::vector<float> left (20000, 0.1f), right (20000, -0.1f);
    std::vector<double> in (20000, 0.1), out (20000);

    RateConversionWrapper wrapper (48000.0);
    wrapper.prepare (44100.0);
    BandFilter band;
    band.prepare (48000.0f, 800.0f);
    HighShelfFilter shelf;
    shelf.prepare (48000.0f, 5000.0f);
    auto reverb = createReverb (1.0f, 0.3f, 0.55f, 0.9f);
    std::vector<float> ringLeft (8192), ringRight (8192);
    // processReverb advances this through the pointer, so the ring position carries over between
    // runs.
    int writeIndex = 1680;
    DelayLine delay (48000.0);

    struct Block
    {
        const char* name;
        std::function<void (int)> run;
    };
    const Block blocks[] = {
        { "rate wrapper",
          [&] (int n) {
              double* i = in.data();
              double* o = out.data();
              int rendered = 0;
              // Captures by reference only, as the processor's model callback does.
              wrapper.process (&i, &o, n, [&rendered] (double** a, double** b, int k) {
                  std::copy_n (a[0], k, b[0]);
                  rendered += k;
              });
          } },
        { "equaliser",
          [&] (int n) {
              for (int c = 0; c < 2; ++c)
                  for (int s = 0; s < n; ++s)
                  {
                      // Changes the band gain on every sample (0, 1, 2 dB) and sets the shelf gain
                      // each time, so any recalculation these trigger also runs under the counter.
                      band.gainDb = static_cast<float> (s % 3);
                      shelf.setGain (2.0f);
                      left[static_cast<size_t> (s)] = shelf.processSample (band.processSample (left[static_cast<size_t> (s)], c), c);
                  }
          } },
        { "reverb",
          [&] (int n) { processReverb (reverb.get(), left.data(), right.data(), ringLeft.data(), ringRight.data(), &writeIndex, n, 2); } },
        { "delay", [&] (int n) { delay.process (left.data(), n, 24000, 0.3f); } },
    };

    for (const auto& block : blocks)
        for (const int n : blockLengths)
        {
            // Created inside the loop so that each count covers exactly one block.run call.
            test_support::AllocationCounter counter;
            block.run (n);
            EXPECT_EQ (counter.count(), 0u) << block.name << ", " << n << " frames";
        }
}

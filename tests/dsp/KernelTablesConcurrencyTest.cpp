// Its own binary, so that these two threads are the first to need the shared kernel tables.
#include "dsp/RateConversionWrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

// Two threads each build and prepare a wrapper at once; both must see the same kernel table object
// and give identical output.
TEST (WindowedSincResampler, TwoWrappersPreparingAtOnceShareOneTable)
{
    std::vector<double> outputs[2];
    const WindowedSincResampler::KernelTables* tables[2] = {};
    auto run = [&] (int i) {
        RateConversionWrapper wrapper (48000.0);
        wrapper.prepare (44100.0);
        tables[i] = &WindowedSincResampler::kernelTables();
        std::vector<double> in (4096), out (4096);
        for (size_t n = 0; n < in.size(); ++n)
            in[n] = std::sin (0.03 * static_cast<double> (n));
        double* inPtr = in.data();
        double* outPtr = out.data();
        // The render step copies input to output, so the result is the sine converted to 48000 Hz
        // and back.
        wrapper.process (&inPtr, &outPtr, 4096, [] (double** a, double** b, int k) { std::copy_n (a[0], k, b[0]); });
        outputs[i] = out;
    };
    std::thread first (run, 0), second (run, 1);
    first.join();
    second.join();
    EXPECT_EQ (tables[0], tables[1]);
    EXPECT_EQ (outputs[0], outputs[1]);
    // The sine has amplitude 1, so a peak above 0.9 shows the signal came through.
    EXPECT_GT (*std::max_element (outputs[0].begin(), outputs[0].end()), 0.9);
}

#pragma once

// What the host-thread tests share: the time per case, a host's audio thread playing a loud
// input block after block, and host threads repeating a step until stopped.
#include "processor/PluginProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/RunMessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace host_threads
{
inline double secondsPerCase()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VANTREL_HOST_THREAD_SECONDS", {});
    if (configured.getDoubleValue() > 0.0)
        return configured.getDoubleValue();
#if defined(__SANITIZE_THREAD__)
    return 15.0; // every access is checked: fewer, slower rounds
#else
    return 30.0;
#endif
}

constexpr int blockSize = 256;

// The host's audio thread: a loud, steady tone in stereo, block after block, under the host's
// callback lock (which a rate change takes, so that it never overlaps a block).
class AudioThread
{
public:
    explicit AudioThread (EqAudioProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~AudioThread() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    std::mutex callbackLock;
    std::atomic<int> blocks { 0 };
    std::atomic<int> silentBlocks { 0 };
    std::atomic<int> restingModelBlocks { 0 };
    std::atomic<int> nonFiniteBlocks { 0 };

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        double phase = 0.0;
        const ProcessorProbe probe (processor);
        while (running.load())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = (float) (0.5 * std::sin (phase) + 0.2 * std::sin (3.0 * phase));
                phase = std::fmod (phase + 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0,
                                   2.0 * juce::MathConstants<double>::pi);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }

            bool resting = false;
            {
                const std::lock_guard<std::mutex> lock (callbackLock);
                processor.processBlock (buffer, midi);
                for (const auto* model : { probe.playingAmpModel(), probe.fadingAmpModel() })
                    resting = resting || (model != nullptr && model->isResting());
            }

            float peak = 0.0f;
            bool finite = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    finite = finite && std::isfinite (y);
                    peak = std::max (peak, std::abs (y));
                }
            restingModelBlocks += resting ? 1 : 0;
            nonFiniteBlocks += finite ? 0 : 1;
            silentBlocks += peak == 0.0f ? 1 : 0;
            ++blocks;
            std::this_thread::yield();
        }
    }

    EqAudioProcessor& processor;
    std::atomic<bool> running { true };
    std::thread thread;
};

// Host threads, each repeating one step until stopped; `steps` counts them all.
class HostThreads
{
public:
    ~HostThreads() { stop(); }

    void start (std::function<void (int)> step)
    {
        threads.emplace_back ([this, step = std::move (step)] {
            for (int n = 0; ! stopping.load(); ++n)
            {
                step (n);
                ++steps;
            }
            ++finished;
        });
    }

    // On the message thread, its loop goes on meanwhile: a step may wait for it (an instance
    // being built or closed holds it for a moment).
    void stop()
    {
        stopping.store (true);
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            EXPECT_TRUE (test_support::runMessageLoopUntil ([this] { return finished.load() == (int) threads.size(); }));
        }
        for (auto& thread : threads)
            if (thread.joinable())
                thread.join();
    }

    std::atomic<int> steps { 0 };

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> finished { 0 };
    std::list<std::thread> threads;
};

inline juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

inline void restore (EqAudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

} // namespace host_threads

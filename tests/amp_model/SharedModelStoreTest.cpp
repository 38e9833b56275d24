// The process-wide store of shared models: instances are created and destroyed on different
// threads (hosts do that), and each must get the one shared build, play it exactly, and leave
// nothing behind once the last of them is gone. Runs under ThreadSanitizer too.
#include "amp_model/ModelFactory.h"
#include "amp_model/SharedModel.h"
#include "amp_model/SharedModelLoader.h"
#include "TestSignals.h"
#include "support/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace
{
// Small enough for sanitizer runs, with two layer arrays and a history that rewinds.
ModelDescription smallWaveNet (std::uint32_t seed)
{
    using namespace test_support;
    // Same shape for every call; only the seed passed to makeModelFile differs.
    const auto config = waveNetConfig ({ waveNetLayerArray (1, 4, 2, 3, { 1, 2, 4 }),
                                         waveNetLayerArray (4, 2, 1, 3, { 1, 2 }, "Tanh", false, true) });
    return describe (makeModelFile ("WaveNet", config, seed));
}

std::vector<double> play (neural::DSP& model)
{
    // A 1500-sample sweep at half amplitude whose frequency rises with i.
    std::vector<double> input (1500);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5 * std::sin (0.01 * (double) i * (1.0 + 0.001 * (double) i));
    // Mixed block sizes, including single frames and an odd 517, so the result depends on state
    // carried across block boundaries.
    return test_signals::runInBlocks (model, input, { 128, 1, 517, 64 });
}

bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    // Bit-for-bit equality, no tolerance; sizes are compared first so memcmp never reads past
    // either vector.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}
} // namespace

TEST (SharedModelStore, ConcurrentCallersShareOneBuildThatGoesWithTheLastUser)
{
    // The store is process-wide, so each test uses keys of its own.
    const std::string key = "store-test-once";
    std::atomic<int> builds { 0 };
    // Holds all six threads until every one is started, so their get calls overlap.
    std::atomic<bool> go { false };
    std::vector<std::shared_ptr<const neural::SharedModel>> got (6);
    std::vector<std::thread> callers;
    for (auto& slot : got)
        callers.emplace_back ([&, target = &slot] {
            while (! go.load())
                std::this_thread::yield();
            *target = neural::SharedModel::get (key, [&] {
                ++builds;
                return smallWaveNet (1);
            });
        });
    go = true;
    for (auto& caller : callers)
        caller.join();

    // Six overlapping callers, yet the builder ran once and every caller got the same object.
    EXPECT_EQ (builds.load(), 1);
    for (const auto& model : got)
        EXPECT_EQ (model, got.front());
    EXPECT_EQ (neural::SharedModel::find (key), got.front());

    // Dropping the last shared pointers must also remove the store's entry.
    got.clear();
    EXPECT_EQ (neural::SharedModel::find (key), nullptr) << "kept after its last user went";
}

TEST (SharedModelStore, AFailedBuildLeavesTheKeyMissingForTheNextCaller)
{
    const std::string key = "store-test-failure";
    // The builder's exception reaches the caller and nothing is kept under the key.
    EXPECT_THROW (neural::SharedModel::get (key, [] () -> ModelDescription { throw std::runtime_error ("unreadable"); }),
                  std::runtime_error);
    EXPECT_EQ (neural::SharedModel::find (key), nullptr);
    // The next caller builds afresh under the same key.
    const auto model = neural::SharedModel::get (key, [] { return smallWaveNet (2); });
    EXPECT_NE (model, nullptr);
}

TEST (SharedModelStore, InstancesComeAndGoOnManyThreadsWhileOthersPlay)
{
    const std::vector<std::string> keys { "store-test-play-a", "store-test-play-b" };
    const std::vector<ModelDescription> descriptions { smallWaveNet (3), smallWaveNet (4) };
    std::vector<std::vector<double>> expected;
    // Expected output comes from unshared models, built directly by the factory.
    for (const auto& description : descriptions)
        expected.push_back (play (*createAmpModel (description)));

    std::atomic<int> mismatches { 0 };
    std::atomic<int> playersDone { 0 };
    constexpr int players = 3;
    std::vector<std::thread> threads;
    for (int p = 0; p < players; ++p)
        threads.emplace_back ([&, p] {
            for (int round = 0; round < 6; ++round)
            {
                // (p + round) % 2 alternates the keys, so players share both models at once.
                const auto which = (size_t) ((p + round) % 2);
                auto shared = neural::SharedModel::get (keys[which], [&] { return descriptions[which]; });
                auto model = shared->makeModel();
                model->wake();
                if (! sameBits (play (*model), expected[which]))
                    ++mismatches;
                model->rest();
                // After rest and wake the second play must again match the fresh model bit for
                // bit.
                model->wake(); // back from its rest, it starts afresh
                if (! sameBits (play (*model), expected[which]))
                    ++mismatches;
            }
            ++playersDone;
        });

    // A host creating and dropping instances meanwhile, whose loaders may still be building.
    threads.emplace_back ([&] {
        while (playersDone.load() < players)
        {
            std::vector<neural::SharedModelLoader::Job> jobs;
            for (size_t i = 0; i < keys.size(); ++i)
                jobs.push_back ({ keys[i], [&, i] { return descriptions[i]; } });
            neural::SharedModelLoader loader (std::move (jobs), 2);
            // The first result may still be missing, so it is used only when present.
            if (auto model = loader.result (0))
                model->makeModel()->wake();
        }
    });

    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (mismatches.load(), 0);
    // Once every player and loader is gone, neither key may remain in the store.
    for (const auto& key : keys)
        EXPECT_EQ (neural::SharedModel::find (key), nullptr);
}

TEST (SharedModelLoader, BuildsEveryJobAndHandsOverTheResults)
{
    std::vector<neural::SharedModelLoader::Job> jobs;
    jobs.push_back ({ "loader-test-a", [] { return smallWaveNet (5); } });
    // A default job has no key and no builder; its result must stay null.
    jobs.push_back ({}); // skipped
    jobs.push_back ({ "loader-test-b", [] { return smallWaveNet (6); } });
    neural::SharedModelLoader loader (std::move (jobs), 2);
    // Results are read only after the loader reports every job done.
    while (! loader.finished())
        std::this_thread::yield();

    EXPECT_NE (loader.result (0), nullptr);
    EXPECT_EQ (loader.result (1), nullptr);
    EXPECT_NE (loader.result (2), nullptr);
    // The loader hands back the very object the store holds under the key.
    EXPECT_EQ (loader.result (0), neural::SharedModel::find ("loader-test-a"));
}

TEST (SharedModelLoader, AThreadThatCannotStartLeavesTheJobsToTheOthersOrToTheOwner)
{
    struct Case
    {
        const char* name;
        unsigned failingStart; // every start from this one on fails
        bool anyThreadRuns;
    };
    for (const Case c : { Case { "first start fails", 0, false }, Case { "a later start fails", 1, true } })
    {
        SCOPED_TRACE (c.name);
        const std::vector<std::string> keys { std::string ("loader-test-start-a-") + c.name, "",
                                              std::string ("loader-test-start-b-") + c.name };
        std::vector<neural::SharedModelLoader::Job> jobs;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].empty())
                jobs.push_back ({});
            else
                jobs.push_back ({ keys[i], [i] { return smallWaveNet (7 + (std::uint32_t) i); } });

        // The injected starter counts starts and throws from failingStart on, as a thread start
        // would when resources run out.
        unsigned starts = 0;
        auto startThread = [&] (std::function<void()> body) {
            if (starts++ >= c.failingStart)
                throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
            return std::thread (std::move (body));
        };
        // Three threads are asked for: with failingStart 0 none starts, and with 1 only the first
        // runs and must build every job.
        neural::SharedModelLoader loader (std::move (jobs), 3, startThread);
        if (! c.anyThreadRuns)
        {
            // With no thread running, the loader must report finished at once, having built
            // nothing.
            EXPECT_TRUE (loader.finished());
        }
        while (! loader.finished())
            std::this_thread::yield();

        for (size_t i = 0; i < keys.size(); ++i)
        {
            SCOPED_TRACE (i);
            auto built = loader.result (i);
            if (keys[i].empty() || ! c.anyThreadRuns)
            {
                EXPECT_EQ (built, nullptr);
                continue;
            }
            ASSERT_NE (built, nullptr);
            EXPECT_EQ (built, neural::SharedModel::find (keys[i]));
        }

        // What the loader left empty, the owner builds on demand.
        for (size_t i = 0; i < keys.size(); ++i)
            if (! keys[i].empty() && loader.result (i) == nullptr)
            {
                EXPECT_NE (neural::SharedModel::get (keys[i], [i] { return smallWaveNet (7 + (std::uint32_t) i); }), nullptr);
            }
    }
}

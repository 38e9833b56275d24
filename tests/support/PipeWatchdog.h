#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// Guards a step that must never block on a FIFO. Should the step still run after the bound, the
// FIFO's write end is opened and closed until it ends: a reader blocked in open() or read() then
// sees end of file, so a regression fails the test instead of hanging it.
class PipeWatchdog
{
public:
    PipeWatchdog (std::string fifoPath, std::chrono::milliseconds bound)
        : path (std::move (fifoPath)), watcher ([this, bound] { watch (bound); })
    {
    }

    ~PipeWatchdog() { finish(); }

    // Ends the watch; true when the guarded step ended within the bound.
    bool finish()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        condition.notify_all();
        if (watcher.joinable())
            watcher.join();
        return ! expired;
    }

private:
    void watch (std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (condition.wait_for (lock, bound, [this] { return done; }))
            return;
        expired = true;
        do
        {
            // Without O_NONBLOCK this would wait for a reader; with it, it succeeds only while one is there.
            const int descriptor = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
            if (descriptor >= 0)
                ::close (descriptor);
        } while (! condition.wait_for (lock, std::chrono::milliseconds (10), [this] { return done; }));
    }

    const std::string path;
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    bool expired = false;
    std::thread watcher;
};

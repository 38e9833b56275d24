#pragma once

#include <atomic>
#include <memory>
#include <utility>

// Hands shared objects (amp models, impulse responses) to the audio thread without locks, and
// brings the objects the audio thread no longer needs back to the publishing side, so that
// nothing is ever allocated or destroyed on the audio thread.
//
// One thread at a time publishes (any thread, serialised by its owner); the audio thread takes
// with one atomic exchange and swaps the published object with its active one. The node then
// carries the formerly active object onto a lock-free retired stack, which only the publishing
// side empties.
template <typename T>
class HandOffSlot
{
    struct Node
    {
        std::shared_ptr<T> object;
        Node* next;
    };

public:
    HandOffSlot() = default;
    HandOffSlot (const HandOffSlot&) = delete;
    HandOffSlot& operator= (const HandOffSlot&) = delete;

    ~HandOffSlot()
    {
        delete pending.exchange (nullptr, std::memory_order_acquire);
        releaseRetired();
    }

    // A reference that the audio thread keeps in a node until it lets go of it: the publishing
    // side then drops it, after every use the audio thread made of the object meanwhile. Owned
    // by the audio thread; whatever is still held when it is destroyed goes with it.
    class Held
    {
    public:
        Held() = default;
        Held (const Held&) = delete;
        Held& operator= (const Held&) = delete;
        ~Held() { delete node; }

        bool isEmpty() const noexcept { return node == nullptr; }

    private:
        friend class HandOffSlot;
        Node* node = nullptr;
    };

    // Publishing side. An empty pointer is published too: it asks the audio thread to use none.
    void publish (std::shared_ptr<T> object)
    {
        releaseRetired();
        auto* node = new Node { std::move (object), nullptr };
        delete pending.exchange (node, std::memory_order_acq_rel); // an untaken older choice is dropped
    }

    // Publishing side: drops an untaken choice, leaving the audio thread's object as it is.
    void withdraw()
    {
        releaseRetired();
        delete pending.exchange (nullptr, std::memory_order_acq_rel);
    }

    // Publishing side, before the audio thread runs: `held` (empty) keeps a reference to the
    // object as if the audio thread had taken it and kept it.
    static void hold (Held& held, std::shared_ptr<T> object)
    {
        held.node = new Node { std::move (object), nullptr };
    }

    // Audio thread. Returns true when something was pending; active then holds it (possibly
    // empty, for a clear request) and the object it held before waits for the publishing side.
    bool take (std::shared_ptr<T>& active) noexcept
    {
        Node* node = swapInPending (active);
        if (node == nullptr)
            return false;

        retire (node);
        return true;
    }

    // Audio thread: as above, but when `held` is empty, the object active held before stays
    // referenced by it until letGo.
    bool take (std::shared_ptr<T>& active, Held& held) noexcept
    {
        Node* node = swapInPending (active);
        if (node == nullptr)
            return false;

        if (held.node == nullptr)
            held.node = node;
        else
            retire (node);
        return true;
    }

    // Audio thread: hands what `held` keeps to the publishing side; nothing when it is empty.
    void letGo (Held& held) noexcept
    {
        if (held.node != nullptr)
            retire (std::exchange (held.node, nullptr));
    }

    // Publishing side: destroys the nodes the audio thread has finished with, and the objects
    // they still hold.
    void releaseRetired()
    {
        Node* node = retired.exchange (nullptr, std::memory_order_acquire);
        while (node != nullptr)
        {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }

    bool hasPending() const noexcept { return pending.load (std::memory_order_acquire) != nullptr; }

private:
    Node* swapInPending (std::shared_ptr<T>& active) noexcept
    {
        Node* node = pending.exchange (nullptr, std::memory_order_acq_rel);
        if (node != nullptr)
            node->object.swap (active);
        return node;
    }

    void retire (Node* node) noexcept
    {
        node->next = retired.load (std::memory_order_relaxed);
        while (! retired.compare_exchange_weak (node->next, node, std::memory_order_release, std::memory_order_relaxed))
        {
        }
    }

    std::atomic<Node*> pending { nullptr };
    std::atomic<Node*> retired { nullptr };
};

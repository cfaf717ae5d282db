#pragma once
// A binary min-heap of (key, value, priority) nodes with removal by key.
//
// Slot 0 of the array is a placeholder that never belongs to the queue; nodes fill slots 1..size
// (children of i are 2i and 2i+1). Ties count as "higher" both ways, which fixes the tie order:
// of equal priorities the one enqueued later comes out first. The queue takes no lock of its own;
// its owner serialises every operation except subscribing to FirstElementChanged.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "base/Event.h"

/// Old and new head of a queue, sent when the head changes.
template <class V>
class KeyedPriorityQueueHeadChangedEventArgs {
public:
    KeyedPriorityQueueHeadChangedEventArgs(V oldFirstElement, V newFirstElement)
        : newFirstElement(std::move(newFirstElement)), oldFirstElement(std::move(oldFirstElement)) {}
    /// The head after the change (the value type's null when the queue became empty).
    const V& NewFirstElement() const { return newFirstElement; }
    /// The head before the change (null for a dequeue and for the first enqueue).
    const V& OldFirstElement() const { return oldFirstElement; }

private:
    V newFirstElement;
    V oldFirstElement;
};

template <class K, class V, class P, class Compare = std::less<P>>
class KeyedPriorityQueue {
public:
    /// One slot of the heap.
    struct HeapNode {
        K Key{};
        V Value{};
        P Priority{};
        HeapNode() = default;
        HeapNode(K key, V value, P priority)
            : Key(std::move(key)), Value(std::move(value)), Priority(std::move(priority)) {}
    };

    using HeadChangedArgs = KeyedPriorityQueueHeadChangedEventArgs<V>;

    /// Raised synchronously, inside the operation, with this queue and the old and new head.
    platform::Event<KeyedPriorityQueue&, const HeadChangedArgs&> FirstElementChanged;

    KeyedPriorityQueue() : heap(1) {}
    virtual ~KeyedPriorityQueue() = default;
    KeyedPriorityQueue(const KeyedPriorityQueue&) = delete;
    KeyedPriorityQueue& operator=(const KeyedPriorityQueue&) = delete;

    /// Inserts a node; O(log n).
    void Enqueue(K key, V value, P priority) {
        const bool tell = FirstElementChanged.HasHandlers();
        V oldHead = tell && size > 0 ? heap[1].Value : V{};
        ++size;
        int i = size;
        if (static_cast<int>(heap.size()) == i) heap.emplace_back();
        while (i > 1 && IsHigher(priority, heap[i / 2].Priority)) {
            heap[i] = std::move(heap[i / 2]);
            i /= 2;
        }
        heap[i] = HeapNode(std::move(key), std::move(value), std::move(priority));
        if (tell) RaiseHeadChangedEvent(std::move(oldHead), heap[1].Value);
    }

    /// Removes and returns the head's value; the value type's null when the queue is empty.
    V Dequeue() {
        V result = size >= 1 ? DequeueImpl() : V{};
        if (FirstElementChanged.HasHandlers()) RaiseHeadChangedEvent(V{}, size >= 1 ? heap[1].Value : V{});
        return result;
    }

    /// The head's value without removing it; null when empty.
    V Peek() const { return size >= 1 ? heap[1].Value : V{}; }
    /// The head's value by reference, without a copy; the value type's null when empty. Valid
    /// until the queue changes.
    const V& PeekRef() const { return size >= 1 ? heap[1].Value : placeHolder.Value; }
    /// The head's priority; the default priority when empty.
    const P& PeekPriority() const { return size >= 1 ? heap[1].Priority : placeHolder.Priority; }

    /// Removes the first node in slot order whose key equals `key` and returns its value; null
    /// when there is none. A linear walk over the slots.
    V Remove(const K& key) {
        if (size <= 0) return V{};
        const bool tell = FirstElementChanged.HasHandlers();
        V oldHead = tell ? heap[1].Value : V{};
        for (int i = 1; i <= size; ++i) {
            if (!(heap[i].Key == key)) continue;
            V result = std::move(heap[i].Value);
            Swap(i, size);
            heap[size] = placeHolder;
            --size;
            if (i <= size) {
                int j = i;
                while (j > 1 && IsHigher(heap[j].Priority, heap[j / 2].Priority)) {
                    Swap(j, j / 2);
                    j /= 2;
                }
                if (j == i) Heapify(i);
            }
            if (tell) RaiseHeadChangedEvent(std::move(oldHead), size >= 1 ? heap[1].Value : V{});
            return result;
        }
        return V{};
    }

    /// The first value, depth first (node, left subtree, right subtree), whose priority is not
    /// above `priority` and that `match` accepts; null when none. Subtrees above the bound are skipped.
    V FindByPriority(const P& priority, const std::function<bool(const V&)>& match) const {
        const HeapNode* found = size == 0 ? nullptr : Search(priority, 1, match);
        return found ? found->Value : V{};
    }

    /// Removes every node; the queue is then as a new one.
    void Clear() {
        heap.resize(1);
        heap[0] = placeHolder;
        size = 0;
    }

    /// Number of nodes.
    int Count() const { return size; }
    /// Snapshot of the keys in slot order (not sorted).
    std::vector<K> Keys() const {
        std::vector<K> out;
        out.reserve(size);
        for (int i = 1; i <= size; ++i) out.push_back(heap[i].Key);
        return out;
    }
    /// Snapshot of the values in slot order (not sorted).
    std::vector<V> Values() const {
        std::vector<V> out;
        out.reserve(size);
        for (int i = 1; i <= size; ++i) out.push_back(heap[i].Value);
        return out;
    }

protected:
    /// True when p1 comes before p2 or ties with it; override to change the order.
    virtual bool IsHigher(const P& p1, const P& p2) const { return !priorityComparer(p2, p1); }

private:
    V DequeueImpl() {
        V result = std::move(heap[1].Value);
        if (size > 1) heap[1] = std::move(heap[size]);
        heap[size] = placeHolder;
        --size;
        Heapify(1);
        return result;
    }

    // Sift down. The sinking node is held aside and children move up into the hole, which
    // makes the same choices as swapping level by level with a third of the moves.
    void Heapify(int i) {
        HeapNode sinking = std::move(heap[i]);
        for (;;) {
            const int l = 2 * i, r = 2 * i + 1;
            const P* bestPriority = &sinking.Priority;
            int best = i;
            if (l <= size && IsHigher(heap[l].Priority, *bestPriority))
                best = l, bestPriority = &heap[l].Priority;
            if (r <= size && IsHigher(heap[r].Priority, *bestPriority)) best = r;
            if (best == i) break;
            heap[i] = std::move(heap[best]);
            i = best;
        }
        heap[i] = std::move(sinking);
    }

    // Returns the node rather than its value, so a found value that equals the value type's
    // default (0 for numbers) is not mistaken for "not found" and does not stop the search.
    const HeapNode* Search(const P& priority, int i, const std::function<bool(const V&)>& match) const {
        if (!IsHigher(heap[i].Priority, priority)) return nullptr;
        if (match(heap[i].Value) && !IsNull(heap[i].Value)) return &heap[i];
        if (2 * i <= size)
            if (const HeapNode* found = Search(priority, 2 * i, match)) return found;
        if (2 * i + 1 <= size) return Search(priority, 2 * i + 1, match);
        return nullptr;
    }

    // Only pointer-like values can be null; a number or a struct never is.
    static bool IsNull(const V& v) {
        if constexpr (requires { v == nullptr; })
            return v == nullptr;
        else
            return false;
    }

    void Swap(int a, int b) {
        if (a != b) std::swap(heap[a], heap[b]);
    }

    void RaiseHeadChangedEvent(V oldHead, V newHead) {
        if (oldHead == newHead) return;
        FirstElementChanged.Invoke(*this, HeadChangedArgs(std::move(oldHead), std::move(newHead)));
    }

    std::vector<HeapNode> heap;
    HeapNode placeHolder{};
    Compare priorityComparer{};
    int size = 0;
};

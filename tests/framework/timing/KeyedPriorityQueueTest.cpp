/*
 * Checks a binary heap whose nodes carry a key, a value and a priority, with the smallest priority
 * at the head. Enqueue and Dequeue keep the heap order, Remove takes out a node by its key, and
 * FindByPriority walks the tree down to a priority bound. A change of head is reported through an
 * event, with different arguments depending on the call that caused it. Plain int queues show
 * layout and order, while queues of shared pointers show null results, events and the release of
 * values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "timing/KeyedPriorityQueue.h"

namespace {

using IntQueue = KeyedPriorityQueue<int, int, int>;
using Rec = std::shared_ptr<std::string>;
using RecQueue = KeyedPriorityQueue<uint32_t, Rec, uint64_t>;

// Empties the queue. The loop asks Count because Dequeue on an empty int queue returns 0, which
// could also be a stored value.
std::vector<int> DrainValues(IntQueue& q) {
    std::vector<int> out;
    while (q.Count() > 0) out.push_back(q.Dequeue());
    return out;
}

// Head-changed events as (old, new) texts, "null" for none.
struct EventLog {
    std::vector<std::pair<std::string, std::string>> seen;
    void Attach(RecQueue& q) {
        // The handler keeps a pointer to this log, so the log must stay at its address for as long
        // as the queue can raise events.
        q.FirstElementChanged.Add([this](RecQueue&, const RecQueue::HeadChangedArgs& a) {
            auto text = [](const Rec& r) { return r ? *r : std::string("null"); };
            seen.emplace_back(text(a.OldFirstElement()), text(a.NewFirstElement()));
        });
    }
};

Rec R(const char* s) { return std::make_shared<std::string>(s); }

TEST(KeyedPriorityQueue, SlotLayoutAndDequeueOrder) {
    struct Case {
        std::vector<int> priorities;
        std::vector<int> slots;  // Values right after the enqueues
    };
    // In the third case 1 is added below 9, climbs past it and then past 4, giving 1, 4, 7, 9.
    // Then 2 lands below 4 and swaps with it, which gives 1, 2, 7, 9, 4.
    const std::vector<Case> cases = {
        {{5, 3, 8}, {3, 5, 8}},
        {{5, 8, 3}, {3, 8, 5}},
        {{4, 9, 7, 1, 2}, {1, 2, 7, 9, 4}},
    };
    for (const auto& c : cases) {
        IntQueue q;
        for (int p : c.priorities) q.Enqueue(p, p, p);
        EXPECT_EQ(q.Values(), c.slots);
        EXPECT_EQ(q.Keys(), c.slots);
        std::vector<int> sorted = c.priorities;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(DrainValues(q), sorted);
    }
}

TEST(KeyedPriorityQueue, EqualPrioritiesFollowTheTieRules) {
    struct Case {
        int count;
        std::vector<int> order;  // values 1..count enqueued in order, all with priority 0
    };
    // Equal priorities leave neither in the order added nor strictly in reverse: three of them
    // come out as 3, 1, 2. Code that needs a fixed order among equals has to put it into the
    // priority.
    for (const auto& c : std::vector<Case>{{2, {2, 1}}, {3, {3, 1, 2}}}) {
        IntQueue q;
        for (int v = 1; v <= c.count; ++v) q.Enqueue(v, v, 0);
        EXPECT_EQ(DrainValues(q), c.order) << c.count << " equal priorities";
    }
}

TEST(KeyedPriorityQueue, EmptyQueueGivesNullAndRaisesNothing) {
    RecQueue q;
    EventLog log;
    log.Attach(q);
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_EQ(q.Peek(), nullptr);
    EXPECT_EQ(q.Remove(7), nullptr);
    EXPECT_TRUE(log.seen.empty());
    IntQueue ints;
    // An empty queue gives the value type's default, null for pointers but 0 for int. With int
    // values a caller must check Count to tell this from a real 0.
    EXPECT_EQ(ints.Dequeue(), 0);
}

TEST(KeyedPriorityQueue, HeadChangedEvents) {
    RecQueue q;
    EventLog log;
    log.Attach(q);
    q.Enqueue(1, R("b"), 20);  // first enqueue: old head null
    q.Enqueue(2, R("c"), 30);  // head unchanged: nothing
    q.Enqueue(3, R("a"), 10);  // new head
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(log.seen, (std::vector<P>{{"null", "b"}, {"b", "a"}}));
    log.seen.clear();

    // A handler cannot learn from this event which record left, only which one is the new head.
    // Remove does pass on the old head, as the next steps show.
    EXPECT_EQ(*q.Dequeue(), "a");  // dequeue reports the old head as null
    EXPECT_EQ(log.seen, (std::vector<P>{{"null", "b"}}));
    log.seen.clear();

    EXPECT_EQ(q.Remove(99), nullptr);  // absent key: nothing changes
    EXPECT_TRUE(log.seen.empty());
    EXPECT_EQ(*q.Remove(1), "b");  // removing the head reports it as the old head
    EXPECT_EQ(log.seen, (std::vector<P>{{"b", "c"}}));
    log.seen.clear();

    EXPECT_EQ(*q.Remove(2), "c");  // removing the last node: new head null
    EXPECT_EQ(log.seen, (std::vector<P>{{"c", "null"}}));
    log.seen.clear();

    q.Enqueue(4, R("d"), 1);
    // Drops the event raised by the enqueue just above, so the check below sees what Dequeue alone
    // does. Removing the last node by key reports a null head, but dequeuing it is silent.
    log.seen.clear();
    EXPECT_EQ(*q.Dequeue(), "d");  // emptying the queue raises nothing
    EXPECT_TRUE(log.seen.empty());
}

TEST(KeyedPriorityQueue, RemovalByKeyKeepsHeapOrder) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; ++round) {
        IntQueue q;
        std::vector<std::pair<int, int>> live;  // key, priority
        const int n = 50 + round * 10;
        for (int k = 0; k < n; ++k) {
            int p = static_cast<int>(rng() % 40);  // many ties
            // Using the priority as the value makes tied nodes look alike, so the sorted
            // comparison does not depend on the order among ties.
            q.Enqueue(k, p, p);
            live.emplace_back(k, p);
        }
        // Shuffled so that removals hit slots all over the heap. The node moved into a gap may
        // have to go up or down, and a mistake in either direction would show in the drained
        // order.
        std::shuffle(live.begin(), live.end(), rng);
        const int removeCount = n / 2;
        for (int i = 0; i < removeCount; ++i) EXPECT_EQ(q.Remove(live[i].first), live[i].second);
        live.erase(live.begin(), live.begin() + removeCount);
        std::vector<int> expect;
        for (auto& kp : live) expect.push_back(kp.second);
        std::sort(expect.begin(), expect.end());
        ASSERT_EQ(q.Count(), static_cast<int>(expect.size()));
        EXPECT_EQ(DrainValues(q), expect) << "round " << round;
    }
}

// Keys need not be unique. Remove takes one node per call, here the one at the head first because
// its slot comes first.
TEST(KeyedPriorityQueue, RemoveTakesTheFirstMatchingKeyInSlotOrder) {
    IntQueue q;
    q.Enqueue(7, 100, 1);
    q.Enqueue(7, 200, 2);
    EXPECT_EQ(q.Remove(7), 100);
    EXPECT_EQ(q.Remove(7), 200);
    EXPECT_EQ(q.Count(), 0);
}

TEST(KeyedPriorityQueue, FindByPrioritySearchesOnlyNodesWithinTheBound) {
    IntQueue q;
    for (int p : {10, 20, 30, 40, 50}) q.Enqueue(p, p, p);
    int calls = 0;
    // Accepts everything, so a call count of 0 proves that the bound is checked before the
    // predicate is asked.
    auto any = [&](const int&) {
        ++calls;
        return true;
    };
    EXPECT_EQ(q.FindByPriority(5, any), 0);
    EXPECT_EQ(calls, 0) << "a bound below the head skips everything";

    std::vector<int> visited;
    auto record = [&](const int& v) {
        visited.push_back(v);
        return false;
    };
    EXPECT_EQ(q.FindByPriority(40, record), 0);
    // Slots: 10, 20, 30, 40, 50 -> depth first, node before left before right; 50 is above the bound.
    EXPECT_EQ(visited, (std::vector<int>{10, 20, 40, 30}));
    // The head, 10, is within the bound but does not match, so the search goes on to its left
    // child, 20, and stops there although 30 and 40 would match too.
    EXPECT_EQ(q.FindByPriority(40, [](const int& v) { return v > 15; }), 20);
}

TEST(KeyedPriorityQueue, FindByPriorityFindsADefaultValuedNodeAndSkipsNullRecords) {
    IntQueue q;
    q.Enqueue(1, 5, 1);
    // If the search took a result of 0 to mean "not found", it would go on from here and visit 9.
    q.Enqueue(2, 0, 2);  // value 0 is a real value, not "none"
    q.Enqueue(3, 9, 3);
    int visitedAfterZero = 0;
    q.FindByPriority(10, [&](const int& v) {
        if (v == 9) ++visitedAfterZero;
        return v == 0;
    });
    EXPECT_EQ(visitedAfterZero, 0) << "the search stopped at the node it found";

    RecQueue r;
    r.Enqueue(1, nullptr, 1);
    r.Enqueue(2, R("x"), 2);
    // The predicate accepts everything and the null record is at the head, so getting "x" shows
    // that null records are passed over before the predicate can see them.
    Rec found = r.FindByPriority(10, [](const Rec&) { return true; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, "x");
}

TEST(KeyedPriorityQueue, ClearMakesItAsNew) {
    RecQueue q;
    Rec held = R("held");
    std::weak_ptr<std::string> watch = held;
    // Moved in, so the queue holds the only strong reference and the weak pointer expires as soon
    // as the queue lets go.
    q.Enqueue(1, std::move(held), 5);
    q.Enqueue(2, R("b"), 6);
    q.Clear();
    EXPECT_TRUE(watch.expired()) << "cleared nodes drop their values";
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Peek(), nullptr);
    q.Enqueue(3, R("c"), 9);
    q.Enqueue(4, R("d"), 1);
    EXPECT_EQ(*q.Dequeue(), "d");
    EXPECT_EQ(*q.Dequeue(), "c");
}

TEST(KeyedPriorityQueue, VacatedSlotsReleaseTheirValues) {
    RecQueue q;
    Rec a = R("a");
    std::weak_ptr<std::string> watch = a;
    q.Enqueue(1, std::move(a), 1);
    q.Enqueue(2, R("b"), 2);
    // The returned pointer is a temporary that dies with this statement. If the vacated slot still
    // held a copy, the record would stay alive.
    q.Dequeue();
    EXPECT_TRUE(watch.expired());
}

// Overriding the ordering primitive turns it into a max-heap.
class MaxQueue : public KeyedPriorityQueue<int, int, int> {
protected:
    // Both the climb on Enqueue and the reordering on Dequeue have to go through this override, or
    // the values would not drain in fully descending order.
    bool IsHigher(const int& a, const int& b) const override { return a >= b; }
};

TEST(KeyedPriorityQueue, SubclassMayReverseTheOrder) {
    MaxQueue q;
    for (int p : {3, 9, 1, 7}) q.Enqueue(p, p, p);
    std::vector<int> out;
    while (q.Count() > 0) out.push_back(q.Dequeue());
    EXPECT_EQ(out, (std::vector<int>{9, 7, 3, 1}));
}

TEST(KeyedPriorityQueue, HandlersMayUnsubscribeWhileBeingRaised) {
    RecQueue q;
    int calls = 0;
    int id = 0;
    // The id is captured by reference because Add returns it only after the handler has been
    // built. The second enqueue has a smaller priority and changes the head again, so a handler
    // still subscribed would be counted twice.
    id = q.FirstElementChanged.Add([&](RecQueue&, const RecQueue::HeadChangedArgs&) {
        ++calls;
        q.FirstElementChanged.Remove(id);
    });
    q.Enqueue(1, R("a"), 5);
    q.Enqueue(2, R("b"), 1);
    EXPECT_EQ(calls, 1);
}

}  // namespace

/*
 * Exercises Event as a list of callbacks: adding returns an id, invoking runs the handlers in the
 * order they were added, and removal goes by that id. Later cases change the list while a call is
 * running, from inside a handler, or while a second thread edits it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Event.h"

using platform::Event;

namespace {

TEST(Event, CallsHandlersInTheOrderAddedAndRemovesById) {
    Event<int> e;
    std::vector<std::string> calls;
    const int a = e.Add([&](int v) { calls.push_back("a" + std::to_string(v)); });
    const int b = e.Add([&](int v) { calls.push_back("b" + std::to_string(v)); });
    e.Add([&](int v) { calls.push_back("c" + std::to_string(v)); });
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    e.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "c1"}));
    calls.clear();
    EXPECT_TRUE(e.Remove(b));
    EXPECT_FALSE(e.Remove(b)) << "already gone";
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a2", "c2"}));
    e.Clear();
    EXPECT_FALSE(e.HasHandlers());
    e.Invoke(3);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(e.Add(nullptr), 0) << "an empty handler is not added";
    EXPECT_EQ(e.Count(), 0u);
}

TEST(Event, HandlersChangingTheListDuringInvokeAffectTheNextInvoke) {
    Event<> e;
    std::vector<std::string> calls;
    int second = 0;
    e.Add([&] {
        calls.push_back("first");
        e.Remove(second);  // still called in this Invoke: it was present when the call began
        e.Add([&] { calls.push_back("added"); });
    });
    // The first handler holds this variable by reference, because the id does not exist until now;
    // it reads the value only when invoked.
    second = e.Add([&] { calls.push_back("second"); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    // Runs the handler added during the first Invoke; the one added during this call would wait
    // for a third.
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST(Event, AHandlerMayRemoveItselfAndKeepRunning) {
    Event<> e;
    std::string after;
    std::string captured = "still here";
    e.Add([&, captured] {
        e.Clear();
        after = captured;  // its closure must outlive the removal (ASan)
    });
    e.Invoke();
    EXPECT_EQ(after, "still here");
    EXPECT_FALSE(e.HasHandlers());
}

TEST(Event, SubscriptionFromAnotherThread) {
    Event<> e;
    std::atomic<int> calls{0};
    std::thread t([&] {
        for (int i = 0; i < 500; ++i) {
            int id = e.Add([&] { ++calls; });
            e.Remove(id);
        }
    });
    // How many handlers each Invoke finds depends on thread timing, so no count is checked for
    // this loop.
    for (int i = 0; i < 500; ++i) e.Invoke();
    t.join();
    // The thread removed each handler it added, so after the join only this one is left and one
    // Invoke must add exactly one.
    e.Add([&] { ++calls; });
    const int before = calls.load();
    e.Invoke();
    EXPECT_EQ(calls.load(), before + 1);
}

}  // namespace

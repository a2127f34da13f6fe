/*
 * Fixes the rules of Event when handlers come and go, especially while a raise is running. A raise
 * works with the handlers subscribed when it began, so additions and removals made by a handler
 * take effect from the next raise.
 */
#include "platform/core/event.hpp"

#include <gtest/gtest.h>

#include <vector>

using platform::Event;
using platform::EventHandle;

TEST(Event, RaisesInSubscriptionOrderAndNothingWithoutSubscribers) {
    Event<int> event;
    event.raise(1);  // no subscribers: nothing happens
    std::vector<int> calls;
    // The tens digit carries the raised value and the units digit the handler, so 31 then 32
    // proves both the argument and the order.
    event.add([&](int v) { calls.push_back(v * 10 + 1); });
    event.add([&](int v) { calls.push_back(v * 10 + 2); });
    event.raise(3);
    EXPECT_EQ(calls, (std::vector<int>{31, 32}));
}

TEST(Event, HandlerAddedDuringRaiseWaitsForNextRaise) {
    Event<> event;
    int late = 0;
    event.add([&] { event.add([&] { ++late; }); });
    event.raise();
    EXPECT_EQ(late, 0);
    event.raise();
    EXPECT_EQ(late, 1);  // the first raise's addition runs; the second raise added one more
}

TEST(Event, HandlerRemovedDuringRaiseStillRunsThatTime) {
    Event<> event;
    int second = 0;
    // Declared before the first handler, which captures it by reference and reads it only during
    // the raise, when it has been assigned.
    EventHandle secondHandle;
    event.add([&] { event.remove(secondHandle); });
    secondHandle = event.add([&] { ++second; });
    event.raise();
    EXPECT_EQ(second, 1);
    event.raise();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(event.size(), 1u);
}

TEST(Event, OneShotHandlerRemovesItselfByItsHandle) {
    Event<bool> event;
    int runs = 0;
    event.add([&](bool ok) {
        if (!ok) return;
        ++runs;
        // A handler can ask for its own handle while it runs, so it need not store the one add
        // returned. The raise with false returns earlier and keeps the subscription.
        event.remove(event.currentHandle());
    });
    event.raise(false);
    event.raise(true);
    event.raise(true);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(event.empty());
}

TEST(Event, RemovingUnknownHandleDoesNothing) {
    Event<> event;
    int runs = 0;
    event.add([&] { ++runs; });
    event.remove(EventHandle{});
    event.raise();
    EXPECT_EQ(runs, 1);
}

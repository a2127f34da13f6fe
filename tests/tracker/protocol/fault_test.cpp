/*
 * Exercises the switch that makes endpoints answer with a chosen fault. Tests set faults for one
 * endpoint or for all of them and then call take, which hands out the fault that applies and uses
 * up one of its count. They cover which fault wins, when a fault goes away, which faults set
 * refuses, and that counts stay exact between threads.
 */
#include "tracker/protocol/fault.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tracker {
namespace {

// A count of -1 means no count: the fault stays until it is cleared.
Fault statusFault(int status, int times = -1) {
    Fault fault;
    fault.status = status;
    fault.times = times;
    return fault;
}

TEST(FaultSwitch, AnEndpointsOwnFaultWinsOverTheOneForAll) {
    FaultSwitch faults;
    EXPECT_FALSE(faults.take("/initialize").has_value());
    ASSERT_TRUE(faults.set(FaultSwitch::kAllEndpoints, statusFault(500)));
    ASSERT_TRUE(faults.set("/performance", statusFault(503)));
    EXPECT_EQ(faults.take("/initialize")->status, 500);
    EXPECT_EQ(faults.take("/performance")->status, 503);
    faults.clear("/performance");
    EXPECT_EQ(faults.take("/performance")->status, 500);
    faults.clearAll();
    EXPECT_TRUE(faults.empty());
    EXPECT_FALSE(faults.take("/performance").has_value());
}

// The endpoint's fault has a count of 2, so two takes give 500. The third finds it gone and falls
// through to the 404 set for all.
TEST(FaultSwitch, ACountedFaultRemovesItselfWhenUsedUp) {
    FaultSwitch faults;
    ASSERT_TRUE(faults.set("/initialize", statusFault(500, 2)));
    ASSERT_TRUE(faults.set(FaultSwitch::kAllEndpoints, statusFault(404)));
    EXPECT_EQ(faults.take("/initialize")->status, 500);
    EXPECT_EQ(faults.take("/initialize")->status, 500);
    EXPECT_EQ(faults.take("/initialize")->status, 404);  // back to the fault for all
}

// 99 and 600 lie just outside the accepted statuses. Counts of 0 and -2 are refused although -1 is
// valid, so -1 is a marker and not one of many negative values.
TEST(FaultSwitch, InvalidFaultsAreRefused) {
    FaultSwitch faults;
    EXPECT_FALSE(faults.set("/initialize", statusFault(99)));
    EXPECT_FALSE(faults.set("/initialize", statusFault(600)));
    EXPECT_FALSE(faults.set("/initialize", statusFault(500, 0)));
    EXPECT_FALSE(faults.set("/initialize", statusFault(500, -2)));
    Fault negative;
    negative.delay = std::chrono::milliseconds(-1);
    EXPECT_FALSE(faults.set("/initialize", negative));
    EXPECT_FALSE(faults.set("", statusFault(500)));
    EXPECT_TRUE(faults.empty());
}

// Eight threads make 4000 takes for 1000 faults. If the check and the decrement were not one step,
// two threads could both take the last one and the total would pass 1000.
TEST(FaultSwitch, CountsHoldUnderConcurrentUse) {
    FaultSwitch faults;
    ASSERT_TRUE(faults.set("/initialize", statusFault(500, 1000)));
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                if (faults.take("/initialize")) {
                    ++taken;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(taken.load(), 1000);
    EXPECT_TRUE(faults.empty());
}

}  // namespace
}  // namespace tracker

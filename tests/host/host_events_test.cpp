/*
 * Tests HostEvents, a bus on which emit only queues an event and drain delivers queued events to
 * the listeners subscribed under that name. The tests cover order of delivery, emitting from
 * several threads while another thread drains, unsubscribing when events are already queued,
 * listeners that emit or throw during a drain, and a bus that has been shut down.
 */
#include "host/host_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zorvik::host {
namespace {

TEST(HostEvents, DeliversInEmissionOrderOnDrain) {
    HostEvents bus;
    std::vector<std::string> seen;
    bus.subscribe("a", [&](const Json& p) { seen.push_back("a" + p.dump()); });
    bus.subscribe("b", [&](const Json& p) { seen.push_back("b" + p.dump()); });
    bus.emit("a", 1);
    bus.emit("b", 2);
    bus.emit("c", 3);  // nobody listens
    bus.emit("a", 4);
    EXPECT_TRUE(seen.empty());  // asynchronous: nothing before the drain
    // drain counts every event it takes from the queue, including c, which has no listener. So it
    // returns 4 while only three listener calls happen.
    EXPECT_EQ(bus.drain(), 4u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b2", "a4"}));
    EXPECT_EQ(bus.drain(), 0u);
}

TEST(HostEvents, KeepsEachEmittersOrderAcrossThreads) {
    HostEvents bus;
    std::atomic<int> wakes{0};
    // The wake callback runs once per emit: 4 threads × 200 events gives the 800 checked below.
    bus.setWake([&] { ++wakes; });
    std::vector<std::vector<int>> perThread(4);
    bus.subscribe("n",
                  [&](const Json& p) { perThread[p[0].get<int>()].push_back(p[1].get<int>()); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&bus, t] {
            for (int i = 0; i < 200; ++i)
                bus.emit("n", Json::array({t, i}));
        });
    }
    // Draining while the emitters run puts the queue under contention. The final drain after the
    // joins delivers whatever is left.
    std::thread drainer([&] {
        for (int i = 0; i < 50; ++i)
            bus.drain();
    });
    for (auto& th : threads)
        th.join();
    drainer.join();
    bus.drain();
    EXPECT_EQ(wakes.load(), 800);
    for (const auto& seq : perThread) {
        ASSERT_EQ(seq.size(), 200u);
        // Each thread's values arrive as 0..199 in order, even though the threads interleave.
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(seq[i], i);
    }
}

TEST(HostEvents, UnsubscribedListenerIsNotCalledAgainEvenForQueuedEvents) {
    HostEvents bus;
    int first = 0, second = 0;
    HostEvents::SubscriptionId secondId = 0;
    bus.subscribe("e", [&](const Json&) {
        ++first;
        // Unsubscribing second from inside first's call stops second for this event and for the
        // one still queued, so second stays 0.
        bus.unsubscribe(secondId);
    });
    secondId = bus.subscribe("e", [&](const Json&) { ++second; });
    bus.emit("e", nullptr);
    bus.emit("e", nullptr);
    bus.drain();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    bus.unsubscribe(12345);  // unknown ids are harmless
}

TEST(HostEvents, ListenersMayEmitAndThrow) {
    HostEvents bus;
    std::vector<std::string> seen;
    bus.subscribe("first", [&](const Json&) {
        seen.push_back("first");
        bus.emit("second", nullptr);
        // A nested drain during delivery returns 0 instead of delivering now. The outer drain
        // delivers "second" later.
        EXPECT_EQ(bus.drain(), 0u);  // no re-entrant delivery
        throw std::runtime_error("listener bug");
    });
    bus.subscribe("first", [&](const Json&) { seen.push_back("first-other"); });
    bus.subscribe("second", [&](const Json&) { seen.push_back("second"); });
    bus.emit("first", nullptr);
    bus.emit("third", nullptr);
    // first, the second event emitted by the listener, and third make 3. The throw from the first
    // listener neither stops first-other nor escapes drain.
    EXPECT_EQ(bus.drain(), 3u);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first-other", "second"}));
}

TEST(HostEvents, ShutDownBusRefusesEvents) {
    HostEvents bus;
    int calls = 0;
    bus.subscribe("e", [&](const Json&) { ++calls; });
    bus.emit("e", nullptr);
    bus.shutdown();
    EXPECT_THROW(bus.emit("e", nullptr), HostEventError);
    // shutdown discards the event queued before it, so the listener is never called.
    EXPECT_EQ(bus.drain(), 0u);
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace zorvik::host

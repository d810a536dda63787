/*
 * Checks the life of listeners on a signal: who is called, in what order, and when a listener
 * stops hearing. A listener stays on the signal as long as its Connection does, so most tests end
 * a connection by scope, by Disconnect or by assignment and then call the signal again. The harder
 * cases change the listener list, or call the signal, from inside a running call.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Signal.h"

using engine::Connection;
using engine::Connections;
using engine::Signal;

TEST(Signal, EveryListenerHearsInOrderUntilItsConnectionGoes) {
    Signal<int> signal;
    std::vector<std::string> heard;
    Connection a = signal.Connect([&](int v) { heard.push_back("a" + std::to_string(v)); });
    {
        // This connection ends with the block, so b hears 1 but not 2.
        Connection b = signal.Connect([&](int v) { heard.push_back("b" + std::to_string(v)); });
        signal(1);
    }
    signal(2);
    a.Disconnect();
    signal(3);
    EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_TRUE(signal.Empty());
    EXPECT_FALSE(a.Connected());
}

TEST(Signal, ListenersChangingTheListDuringACallAreSafe) {
    Signal<> signal;
    std::vector<std::string> heard;
    // Declared before the listeners because they capture these by reference, and the handles are
    // filled in when Connect returns.
    Connection self, later, victim;
    std::vector<Connection> added;
    self = signal.Connect([&] {
        heard.push_back("self");
        self.Disconnect();  // leaves from inside its own call
        victim.Disconnect();
        // The new connections are kept in a vector outside the listener, otherwise they would end
        // at once. The second call counts 20 because self and victim have left.
        for (int i = 0; i < 20; ++i) added.push_back(signal.Connect([&] { heard.push_back("new"); }));
    });
    victim = signal.Connect([&] { heard.push_back("victim"); });
    signal();
    EXPECT_EQ(heard, (std::vector<std::string>{"self"})) << "added ones wait for the next call";
    heard.clear();
    signal();
    EXPECT_EQ(heard.size(), 20u);
}

TEST(Signal, EitherSideMayGoFirst) {
    Connection kept;
    {
        Signal<int> signal;
        kept = signal.Connect([](int) {});
        EXPECT_TRUE(kept.Connected());
    }
    EXPECT_FALSE(kept.Connected());
    kept.Disconnect();  // the signal is gone: nothing to do

    Signal<int> signal;
    int calls = 0;
    {
        // Holds both connections and drops them at the end of the block, so the later call leaves
        // the count at 2.
        Connections owner;
        owner += signal.Connect([&](int) { ++calls; });
        owner += signal.Connect([&](int) { ++calls; });
        signal(0);
    }
    signal(0);
    EXPECT_EQ(calls, 2);
}

TEST(Signal, AMovedConnectionKeepsItsListenerAndAnOverwrittenOneLetsGo) {
    Signal<> signal;
    int first = 0, second = 0;
    Connection c = signal.Connect([&] { ++first; });
    Connection moved = std::move(c);
    signal();
    moved = signal.Connect([&] { ++second; });  // the first listener leaves
    signal();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(Signal, AListenerMayCallTheSignalAgain) {
    Signal<int> signal;
    std::vector<int> heard;
    Connection once;
    // The nested calls run first: 1, 2 and 3 are recorded before the second listener is reached,
    // in the innermost call. It records -3 and disconnects, so the outer calls skip it as they
    // finish.
    Connection c = signal.Connect([&](int v) {
        heard.push_back(v);
        if (v < 3) signal(v + 1);
    });
    once = signal.Connect([&](int v) {
        heard.push_back(-v);
        once.Disconnect();
    });
    signal(1);
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3, -3}));
}

/*
 * Exercises the blocking primitives of base/sync.h, first one at a time and then under contention.
 * Threads capture ResultSlot, BoundedQueue and CancelSignal by value, and the tests rely on such
 * copies sharing one state: a send, close or cancel through one copy reaches a waiter on another.
 * The 5ms sleeps only make it likely that the waiter is already blocked; the expected results hold
 * in either order.
 */
#include "base/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(ResultSlot, HoldsExactlyOneValue) {
  ResultSlot<int> slot;
  EXPECT_FALSE(slot.tryReceive());
  EXPECT_TRUE(slot.send(1));
  // The second send is refused and leaves the 1 in place, as the receive below shows.
  EXPECT_FALSE(slot.send(2));
  EXPECT_TRUE(slot.sent());
  EXPECT_EQ(slot.receive(), 1);
  EXPECT_FALSE(slot.tryReceive());
  EXPECT_FALSE(slot.receiveFor(1ms));
}

TEST(ResultSlot, ReceiveWakesOnValueOrCancel) {
  ResultSlot<int> slot;
  std::thread sender([slot] {
    std::this_thread::sleep_for(5ms);
    slot.send(7);
  });
  EXPECT_EQ(slot.receiveFor(10s), 7);
  sender.join();

  ResultSlot<int> never;
  CancelSignal cancel;
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(5ms);
    cancel.cancel();
  });
  auto start = Clock::now();
  EXPECT_FALSE(never.receiveFor(30s, cancel));
  // 20s lies between the 5ms cancel and the 30s timeout, so passing shows that the cancel ended
  // the wait.
  EXPECT_LT(Clock::now() - start, 20s);
  canceller.join();
  // Already cancelled: returns at once, but a value present still wins.
  EXPECT_FALSE(never.receive(cancel));
  ResultSlot<int> ready;
  ready.send(3);
  EXPECT_EQ(ready.receive(cancel), 3);
}

TEST(BoundedQueue, FifoCapacityAndClose) {
  BoundedQueue<int> q(2);
  EXPECT_TRUE(q.tryPush(1));
  EXPECT_TRUE(q.tryPush(2));
  EXPECT_FALSE(q.tryPush(3));
  // The queue holds 1 and 2 at capacity 2. Pushing 3 drops the 1, so the size stays 2 and the pops
  // below give 2, then 3.
  EXPECT_TRUE(q.pushDropOldest(3));
  EXPECT_EQ(q.size(), 2u);
  q.close();
  q.close();
  EXPECT_FALSE(q.tryPush(4));
  EXPECT_FALSE(q.push(4));
  EXPECT_FALSE(q.pushDropOldest(4));
  // Items queued before Close are still delivered, then the end.
  EXPECT_EQ(q.pop(), 2);
  EXPECT_EQ(q.pop(), 3);
  EXPECT_FALSE(q.pop());
  EXPECT_FALSE(q.popFor(1ms));
}

TEST(BoundedQueue, CloseWakesBlockedPushersAndPoppers) {
  BoundedQueue<int> full(1);
  // Takes the only place, so the push of 2 below cannot succeed and has to wait for the close.
  ASSERT_TRUE(full.push(1));
  BoundedQueue<int> empty(1);
  std::thread pusher([full] { EXPECT_FALSE(full.push(2)); });
  std::thread popper([empty] { EXPECT_FALSE(empty.pop()); });
  std::this_thread::sleep_for(5ms);
  full.close();
  empty.close();
  pusher.join();
  popper.join();
}

TEST(WakeSignal, NotificationsCoalesce) {
  WakeSignal wake;
  wake.notify();
  wake.notify();
  // Two notifies leave one pending wake: this wait takes it and the next one times out.
  EXPECT_TRUE(wake.waitFor(1s));
  EXPECT_FALSE(wake.waitFor(1ms));
  CancelSignal cancel;
  cancel.cancel();
  // With no wake pending, an already fired signal makes wait return false instead of blocking.
  EXPECT_FALSE(wake.wait(cancel));
  wake.notify();
  EXPECT_TRUE(wake.tryTake());
  EXPECT_FALSE(wake.tryTake());
}

TEST(CancelSignal, WakesSleepersAndIsIdempotent) {
  CancelSignal cancel;
  EXPECT_TRUE(cancel.sleepFor(1ms));
  std::thread sleeper([cancel] { EXPECT_FALSE(cancel.sleepFor(30s)); });
  std::this_thread::sleep_for(5ms);
  cancel.cancel();
  cancel.cancel();
  sleeper.join();
  EXPECT_TRUE(cancel.cancelled());
  int calls = 0;
  auto sub = cancel.onCancel([&] { ++calls; });
  // A callback registered after the cancel still runs, and does so before onCancel returns, or
  // calls would be 0 here.
  EXPECT_EQ(calls, 1);
}

// Many producers and consumers at once: every item is delivered exactly once
// and every waiter ends when the queue closes or the signal fires.
TEST(KeyedMutexes, OneMutexPerKeyWhileHeldThenForgotten) {
  KeyedMutexes locks;
  auto a1 = locks.get("a");
  auto a2 = locks.get("a");
  auto b = locks.get("b");
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b);
  EXPECT_EQ(locks.size(), 2u);
  a1.reset();
  EXPECT_EQ(locks.size(), 2u) << "a is still held";
  a2.reset();
  EXPECT_EQ(locks.size(), 1u) << "a is forgotten once nobody holds it";
  b.reset();
  EXPECT_EQ(locks.size(), 0u);
  auto again = locks.get("a");
  // A key can be taken again after it was forgotten, and its mutex starts unlocked.
  EXPECT_TRUE(again->try_lock());
  again->unlock();
  EXPECT_EQ(locks.size(), 1u);
}

TEST(KeyedMutexes, AMutexMayOutliveItsRegistry) {
  std::shared_ptr<std::mutex> held;
  {
    KeyedMutexes locks;
    held = locks.get("a");
  }
  std::lock_guard<std::mutex> lock(*held);
}

// Holders come and go on one key while others take it: every live holder of
// the key shares one mutex, and nothing is left behind.
TEST(SyncStress, KeyedMutexesChurn) {
  KeyedMutexes locks;
  int counter = 0;  // guarded by the key's mutex; TSan sees any split
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        std::shared_ptr<std::mutex> other = locks.get(t % 2 ? "a" : "b");
        std::shared_ptr<std::mutex> m = locks.get("shared");
        // Declared after m, so the lock is released before m drops its reference. The other way
        // round, the last holder could destroy the mutex while it is locked.
        std::lock_guard<std::mutex> lock(*m);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 6 * 2000);
  EXPECT_EQ(locks.size(), 0u);
}

TEST(SyncStress, QueueSlotsAndCancelUnderContention) {
  constexpr int kProducers = 6, kConsumers = 4, kItems = 2000;
  BoundedQueue<int> q(8);
  std::vector<std::thread> threads;
  std::atomic<long> sum{0};
  std::atomic<int> count{0};
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([q] {
      for (int i = 1; i <= kItems; ++i) ASSERT_TRUE(q.push(i));
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([q, &sum, &count] {
      while (auto v = q.pop()) {
        sum += *v;
        ++count;
      }
    });
  }
  for (int p = 0; p < kProducers; ++p) threads[p].join();
  // Close only after the producers are joined, since a push on a closed queue is refused and would
  // trip their ASSERT. The consumers drain what is left, then pop gives no value and their loops
  // end.
  q.close();
  for (size_t i = kProducers; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(count, kProducers * kItems);
  // Each producer pushes 1 to 2000, which adds up to 2000 * 2001 / 2 = 2001000; six of them make
  // 12006000.
  EXPECT_EQ(sum, static_cast<long>(kProducers) * kItems * (kItems + 1) / 2);

  // Slots raced by several senders and a canceller: exactly one value lands
  // or the receiver sees the cancel; never both lost.
  for (int round = 0; round < 200; ++round) {
    ResultSlot<int> slot;
    CancelSignal cancel;
    std::atomic<int> accepted{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s) senders.emplace_back([slot, s, &accepted] { accepted += slot.send(s); });
    std::thread canceller([cancel] { cancel.cancel(); });
    auto got = slot.receive(cancel);
    for (auto& t : senders) t.join();
    canceller.join();
    EXPECT_EQ(accepted, 1);
    // The cancel may have ended the receive before a value landed. With the senders joined, the
    // one accepted value must then still be in the slot.
    if (!got) got = slot.tryReceive();
    EXPECT_TRUE(got.has_value());
  }
}

}  // namespace
}  // namespace base

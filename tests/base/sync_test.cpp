#include "base/sync.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(ResultSlot, HoldsExactlyOneValue) {
  ResultSlot<int> slot;
  EXPECT_FALSE(slot.TryReceive());
  EXPECT_TRUE(slot.Send(1));
  EXPECT_FALSE(slot.Send(2));
  EXPECT_TRUE(slot.Sent());
  EXPECT_EQ(slot.Receive(), 1);
  EXPECT_FALSE(slot.TryReceive());
  EXPECT_FALSE(slot.ReceiveFor(1ms));
}

TEST(ResultSlot, ReceiveWakesOnValueOrCancel) {
  ResultSlot<int> slot;
  std::thread sender([slot] {
    std::this_thread::sleep_for(5ms);
    slot.Send(7);
  });
  EXPECT_EQ(slot.ReceiveFor(10s), 7);
  sender.join();

  ResultSlot<int> never;
  CancelSignal cancel;
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(5ms);
    cancel.Cancel();
  });
  auto start = Clock::now();
  EXPECT_FALSE(never.ReceiveFor(30s, cancel));
  EXPECT_LT(Clock::now() - start, 20s);
  canceller.join();
  // Already cancelled: returns at once, but a value present still wins.
  EXPECT_FALSE(never.Receive(cancel));
  ResultSlot<int> ready;
  ready.Send(3);
  EXPECT_EQ(ready.Receive(cancel), 3);
}

TEST(BoundedQueue, FifoCapacityAndClose) {
  BoundedQueue<int> q(2);
  EXPECT_TRUE(q.TryPush(1));
  EXPECT_TRUE(q.TryPush(2));
  EXPECT_FALSE(q.TryPush(3));
  EXPECT_TRUE(q.PushDropOldest(3));
  EXPECT_EQ(q.Size(), 2u);
  q.Close();
  q.Close();
  EXPECT_FALSE(q.TryPush(4));
  EXPECT_FALSE(q.Push(4));
  EXPECT_FALSE(q.PushDropOldest(4));
  // Items queued before Close are still delivered, then the end.
  EXPECT_EQ(q.Pop(), 2);
  EXPECT_EQ(q.Pop(), 3);
  EXPECT_FALSE(q.Pop());
  EXPECT_FALSE(q.PopFor(1ms));
}

TEST(BoundedQueue, CloseWakesBlockedPushersAndPoppers) {
  BoundedQueue<int> full(1);
  ASSERT_TRUE(full.Push(1));
  BoundedQueue<int> empty(1);
  std::thread pusher([full] { EXPECT_FALSE(full.Push(2)); });
  std::thread popper([empty] { EXPECT_FALSE(empty.Pop()); });
  std::this_thread::sleep_for(5ms);
  full.Close();
  empty.Close();
  pusher.join();
  popper.join();
}

TEST(WakeSignal, NotificationsCoalesce) {
  WakeSignal wake;
  wake.Notify();
  wake.Notify();
  EXPECT_TRUE(wake.WaitFor(1s));
  EXPECT_FALSE(wake.WaitFor(1ms));
  CancelSignal cancel;
  cancel.Cancel();
  EXPECT_FALSE(wake.Wait(cancel));
  wake.Notify();
  EXPECT_TRUE(wake.TryTake());
  EXPECT_FALSE(wake.TryTake());
}

TEST(CancelSignal, WakesSleepersAndIsIdempotent) {
  CancelSignal cancel;
  EXPECT_TRUE(cancel.SleepFor(1ms));
  std::thread sleeper([cancel] { EXPECT_FALSE(cancel.SleepFor(30s)); });
  std::this_thread::sleep_for(5ms);
  cancel.Cancel();
  cancel.Cancel();
  sleeper.join();
  EXPECT_TRUE(cancel.Cancelled());
  int calls = 0;
  auto sub = cancel.OnCancel([&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

// Many producers and consumers at once: every item is delivered exactly once
// and every waiter ends when the queue closes or the signal fires.
TEST(KeyedMutexes, OneMutexPerKeyWhileHeldThenForgotten) {
  KeyedMutexes locks;
  auto a1 = locks.Get("a");
  auto a2 = locks.Get("a");
  auto b = locks.Get("b");
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b);
  EXPECT_EQ(locks.Size(), 2u);
  a1.reset();
  EXPECT_EQ(locks.Size(), 2u) << "a is still held";
  a2.reset();
  EXPECT_EQ(locks.Size(), 1u) << "a is forgotten once nobody holds it";
  b.reset();
  EXPECT_EQ(locks.Size(), 0u);
  auto again = locks.Get("a");
  EXPECT_TRUE(again->try_lock());
  again->unlock();
  EXPECT_EQ(locks.Size(), 1u);
}

TEST(KeyedMutexes, AMutexMayOutliveItsRegistry) {
  std::shared_ptr<std::mutex> held;
  {
    KeyedMutexes locks;
    held = locks.Get("a");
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
        std::shared_ptr<std::mutex> other = locks.Get(t % 2 ? "a" : "b");
        std::shared_ptr<std::mutex> m = locks.Get("shared");
        std::lock_guard<std::mutex> lock(*m);
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 6 * 2000);
  EXPECT_EQ(locks.Size(), 0u);
}

TEST(SyncStress, QueueSlotsAndCancelUnderContention) {
  constexpr int kProducers = 6, kConsumers = 4, kItems = 2000;
  BoundedQueue<int> q(8);
  std::vector<std::thread> threads;
  std::atomic<long> sum{0};
  std::atomic<int> count{0};
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([q] {
      for (int i = 1; i <= kItems; ++i) ASSERT_TRUE(q.Push(i));
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([q, &sum, &count] {
      while (auto v = q.Pop()) {
        sum += *v;
        ++count;
      }
    });
  }
  for (int p = 0; p < kProducers; ++p) threads[p].join();
  q.Close();
  for (size_t i = kProducers; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(count, kProducers * kItems);
  EXPECT_EQ(sum, static_cast<long>(kProducers) * kItems * (kItems + 1) / 2);

  // Slots raced by several senders and a canceller: exactly one value lands
  // or the receiver sees the cancel; never both lost.
  for (int round = 0; round < 200; ++round) {
    ResultSlot<int> slot;
    CancelSignal cancel;
    std::atomic<int> accepted{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s) senders.emplace_back([slot, s, &accepted] { accepted += slot.Send(s); });
    std::thread canceller([cancel] { cancel.Cancel(); });
    auto got = slot.Receive(cancel);
    for (auto& t : senders) t.join();
    canceller.join();
    EXPECT_EQ(accepted, 1);
    if (!got) got = slot.TryReceive();
    EXPECT_TRUE(got.has_value());
  }
}

}  // namespace
}  // namespace base

// Channel-like primitives shared by the background tasks. Each type is a
// handle: copies share one state, so a task can keep it alive after its
// creator has gone. All operations are safe from any thread.
//
// - CancelSignal: set once; wakes every wait that was given it.
// - ResultSlot<T>: one-shot slot of capacity 1 (one Send, one Receive).
// - BoundedQueue<T>: FIFO with a capacity and Close; items queued before Close
//   can still be taken.
// - WakeSignal: one-slot wake-up; notifications coalesce until taken.
// - KeyedMutexes: one mutex per key, shared by everyone holding that key.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace base {

using Clock = std::chrono::steady_clock;

class CancelSignal {
 public:
  CancelSignal() : state_(std::make_shared<State>()) {}

  // Idempotent. Every callback registered with OnCancel runs once, here.
  void Cancel() const;
  bool Cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

  // Sleeps `duration`; false when the signal was (or becomes) cancelled first.
  bool SleepFor(Clock::duration duration) const;
  void Wait() const;

  // Runs `wake` when the signal is cancelled (at once if it already is) while
  // the subscription lives. The callback must not block.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { Reset(); }
    void Reset();

   private:
    friend class CancelSignal;
    std::shared_ptr<void> state_;
    std::list<std::function<void()>>::iterator it_;
    bool active_ = false;
  };
  [[nodiscard]] Subscription OnCancel(std::function<void()> wake) const;

 private:
  friend class Subscription;
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mu;
    std::condition_variable cv;
    std::list<std::function<void()>> wakers;
  };
  std::shared_ptr<State> state_;
};

namespace sync_detail {

// Waits on `cv` until `ready()` holds, the deadline passes or `cancel` fires.
// Returns ready() at the end. `lock` holds the mutex that guards ready().
template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Ready ready,
               std::optional<Clock::time_point> deadline, const CancelSignal* cancel) {
  CancelSignal::Subscription sub;
  if (cancel) {
    std::mutex* mu = lock.mutex();
    lock.unlock();
    sub = cancel->OnCancel([mu, &cv] {
      std::lock_guard<std::mutex> guard(*mu);
      cv.notify_all();
    });
    lock.lock();
  }
  auto stop = [&] { return ready() || (cancel && cancel->Cancelled()); };
  if (deadline) {
    cv.wait_until(lock, *deadline, stop);
  } else {
    cv.wait(lock, stop);
  }
  bool result = ready();
  if (cancel) {
    lock.unlock();
    sub.Reset();
    lock.lock();
  }
  return result;
}

}  // namespace sync_detail

template <class T>
class ResultSlot {
 public:
  ResultSlot() : state_(std::make_shared<State>()) {}

  // Fills the slot; false (and `value` dropped) when it was filled before.
  bool Send(T value) const {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->sent) return false;
    state_->sent = true;
    state_->value.emplace(std::move(value));
    state_->cv.notify_all();
    return true;
  }

  bool Sent() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->sent;
  }

  T Receive() const { return *ReceiveImpl(std::nullopt, nullptr); }
  std::optional<T> TryReceive() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return Take();
  }
  std::optional<T> ReceiveFor(Clock::duration timeout) const {
    return ReceiveImpl(Clock::now() + timeout, nullptr);
  }
  // Empty when `cancel` fires before a value arrives.
  std::optional<T> Receive(const CancelSignal& cancel) const { return ReceiveImpl(std::nullopt, &cancel); }
  std::optional<T> ReceiveFor(Clock::duration timeout, const CancelSignal& cancel) const {
    return ReceiveImpl(Clock::now() + timeout, &cancel);
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool sent = false;
    std::optional<T> value;
  };

  std::optional<T> Take() const {
    std::optional<T> out = std::move(state_->value);
    state_->value.reset();
    return out;
  }

  std::optional<T> ReceiveImpl(std::optional<Clock::time_point> deadline, const CancelSignal* cancel) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    if (!sync_detail::WaitUntil(lock, state_->cv, [&] { return state_->value.has_value(); }, deadline, cancel))
      return std::nullopt;
    return Take();
  }

  std::shared_ptr<State> state_;
};

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : state_(std::make_shared<State>()) {
    state_->capacity = capacity == 0 ? 1 : capacity;
  }

  // Blocks while full; false when the queue is closed.
  bool Push(T value) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    state_->not_full.wait(lock, [&] { return state_->closed || state_->items.size() < state_->capacity; });
    if (state_->closed) return false;
    state_->items.push_back(std::move(value));
    state_->not_empty.notify_one();
    return true;
  }

  // Never blocks; false when full or closed.
  bool TryPush(T value) const {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->closed || state_->items.size() >= state_->capacity) return false;
    state_->items.push_back(std::move(value));
    state_->not_empty.notify_one();
    return true;
  }

  // Never blocks; when full the oldest item makes room. False when closed.
  bool PushDropOldest(T value) const {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->closed) return false;
    if (state_->items.size() >= state_->capacity) state_->items.pop_front();
    state_->items.push_back(std::move(value));
    state_->not_empty.notify_one();
    return true;
  }

  // Blocks until an item arrives; empty once the queue is closed and drained.
  std::optional<T> Pop() const { return PopImpl(std::nullopt, nullptr); }
  std::optional<T> PopFor(Clock::duration timeout) const { return PopImpl(Clock::now() + timeout, nullptr); }
  std::optional<T> Pop(const CancelSignal& cancel) const { return PopImpl(std::nullopt, &cancel); }
  std::optional<T> TryPop() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return Take();
  }

  // Idempotent; wakes every waiter. Queued items stay poppable.
  void Close() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->closed = true;
    state_->not_empty.notify_all();
    state_->not_full.notify_all();
  }
  bool Closed() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->closed;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->items.size();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable not_empty, not_full;
    std::deque<T> items;
    size_t capacity = 1;
    bool closed = false;
  };

  std::optional<T> Take() const {
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> out(std::move(state_->items.front()));
    state_->items.pop_front();
    state_->not_full.notify_one();
    return out;
  }

  std::optional<T> PopImpl(std::optional<Clock::time_point> deadline, const CancelSignal* cancel) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    sync_detail::WaitUntil(
        lock, state_->not_empty, [&] { return !state_->items.empty() || state_->closed; }, deadline, cancel);
    return Take();
  }

  std::shared_ptr<State> state_;
};

class WakeSignal {
 public:
  WakeSignal() : state_(std::make_shared<State>()) {}

  // Never blocks; notifications before the next wait coalesce into one.
  void Notify() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->pending = true;
    state_->cv.notify_one();
  }
  // Takes the pending notification, waiting for one if needed.
  void Wait() const { WaitImpl(std::nullopt, nullptr); }
  bool WaitFor(Clock::duration timeout) const { return WaitImpl(Clock::now() + timeout, nullptr); }
  // False when `cancel` fired before a notification.
  bool Wait(const CancelSignal& cancel) const { return WaitImpl(std::nullopt, &cancel); }
  bool TryTake() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return std::exchange(state_->pending, false);
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool pending = false;
  };
  bool WaitImpl(std::optional<Clock::time_point> deadline, const CancelSignal* cancel) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    bool got = sync_detail::WaitUntil(lock, state_->cv, [&] { return state_->pending; }, deadline, cancel);
    state_->pending = false;
    return got;
  }
  std::shared_ptr<State> state_;
};

// Everyone who asks for the same key while one of them still holds its mutex
// gets that same mutex. A key nobody holds any more is forgotten, so the map
// holds only the keys in use.
class KeyedMutexes {
 public:
  KeyedMutexes() : state_(std::make_shared<State>()) {}

  std::shared_ptr<std::mutex> Get(const std::string& key) const;
  // Keys whose mutex someone holds now.
  size_t Size() const;

 private:
  struct Entry {
    std::unique_ptr<std::mutex> mutex;
    size_t holders = 0;
  };
  struct State {
    std::mutex mu;
    std::map<std::string, Entry> locks;
  };
  std::shared_ptr<State> state_;
};

}  // namespace base

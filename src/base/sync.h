// Channel-like primitives shared by the background tasks. Each type is a
// handle: copies share one state, so a task can keep it alive after its
// creator has gone. All operations are safe from any thread.
//
// - CancelSignal: set once; wakes every wait that was given it.
// - ResultSlot<T>: one-shot slot of capacity 1 (one Send, one Receive).
// - BoundedQueue<T>: FIFO with a capacity and close(); items queued before close()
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

  // Idempotent. Every callback registered with onCancel runs once, here.
  void cancel() const;
  bool cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

  // Sleeps `duration`; false when the signal was (or becomes) cancelled first.
  bool sleepFor(Clock::duration duration) const;
  void wait() const;

  // Runs `wake` when the signal is cancelled (at once if it already is) while
  // the subscription lives. The callback must not block.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { reset(); }
    void reset();

   private:
    friend class CancelSignal;
    std::shared_ptr<void> state_;
    std::list<std::function<void()>>::iterator it_;
    bool active_ = false;
  };
  [[nodiscard]] Subscription onCancel(std::function<void()> wake) const;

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
bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, Ready ready,
               std::optional<Clock::time_point> deadline, const CancelSignal* cancel) {
  CancelSignal::Subscription sub;
  if (cancel) {
    std::mutex* mu = lock.mutex();
    lock.unlock();
    sub = cancel->onCancel([mu, &cv] {
      std::lock_guard<std::mutex> guard(*mu);
      cv.notify_all();
    });
    lock.lock();
  }
  auto stop = [&] { return ready() || (cancel && cancel->cancelled()); };
  if (deadline) {
    cv.wait_until(lock, *deadline, stop);
  } else {
    cv.wait(lock, stop);
  }
  bool result = ready();
  if (cancel) {
    lock.unlock();
    sub.reset();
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
  bool send(T value) const {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->sent) return false;
    state_->sent = true;
    state_->value.emplace(std::move(value));
    state_->cv.notify_all();
    return true;
  }

  bool sent() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->sent;
  }

  T receive() const { return *receiveImpl(std::nullopt, nullptr); }
  std::optional<T> tryReceive() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return take();
  }
  std::optional<T> receiveFor(Clock::duration timeout) const { return receiveImpl(Clock::now() + timeout, nullptr); }
  // Empty when `cancel` fires before a value arrives.
  std::optional<T> receive(const CancelSignal& cancel) const { return receiveImpl(std::nullopt, &cancel); }
  std::optional<T> receiveFor(Clock::duration timeout, const CancelSignal& cancel) const {
    return receiveImpl(Clock::now() + timeout, &cancel);
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool sent = false;
    std::optional<T> value;
  };

  std::optional<T> take() const {
    std::optional<T> out = std::move(state_->value);
    state_->value.reset();
    return out;
  }

  std::optional<T> receiveImpl(std::optional<Clock::time_point> deadline, const CancelSignal* cancel) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    if (!sync_detail::waitUntil(
            lock, state_->cv, [&] { return state_->value.has_value(); }, deadline, cancel))
      return std::nullopt;
    return take();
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
  bool push(T value) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    state_->notFull.wait(lock, [&] { return state_->closed || state_->items.size() < state_->capacity; });
    if (state_->closed) return false;
    state_->items.push_back(std::move(value));
    state_->notEmpty.notify_one();
    return true;
  }

  // Never blocks; false when full or closed.
  bool tryPush(T value) const {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->closed || state_->items.size() >= state_->capacity) return false;
    state_->items.push_back(std::move(value));
    state_->notEmpty.notify_one();
    return true;
  }

  // Never blocks; when full the oldest item makes room. False when closed.
  bool pushDropOldest(T value) const {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->closed) return false;
    if (state_->items.size() >= state_->capacity) state_->items.pop_front();
    state_->items.push_back(std::move(value));
    state_->notEmpty.notify_one();
    return true;
  }

  // Blocks until an item arrives; empty once the queue is closed and drained.
  std::optional<T> pop() const { return popImpl(std::nullopt, nullptr); }
  std::optional<T> popFor(Clock::duration timeout) const { return popImpl(Clock::now() + timeout, nullptr); }
  std::optional<T> pop(const CancelSignal& cancel) const { return popImpl(std::nullopt, &cancel); }
  std::optional<T> tryPop() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return take();
  }

  // Idempotent; wakes every waiter. Queued items stay poppable.
  void close() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->closed = true;
    state_->notEmpty.notify_all();
    state_->notFull.notify_all();
  }
  bool closed() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->closed;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->items.size();
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable notEmpty, notFull;
    std::deque<T> items;
    size_t capacity = 1;
    bool closed = false;
  };

  std::optional<T> take() const {
    if (state_->items.empty()) return std::nullopt;
    std::optional<T> out(std::move(state_->items.front()));
    state_->items.pop_front();
    state_->notFull.notify_one();
    return out;
  }

  std::optional<T> popImpl(std::optional<Clock::time_point> deadline, const CancelSignal* cancel) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    sync_detail::waitUntil(
        lock, state_->notEmpty, [&] { return !state_->items.empty() || state_->closed; }, deadline, cancel);
    return take();
  }

  std::shared_ptr<State> state_;
};

class WakeSignal {
 public:
  WakeSignal() : state_(std::make_shared<State>()) {}

  // Never blocks; notifications before the next wait coalesce into one.
  void notify() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->pending = true;
    state_->cv.notify_one();
  }
  // Takes the pending notification, waiting for one if needed.
  void wait() const { waitImpl(std::nullopt, nullptr); }
  bool waitFor(Clock::duration timeout) const { return waitImpl(Clock::now() + timeout, nullptr); }
  // False when `cancel` fired before a notification.
  bool wait(const CancelSignal& cancel) const { return waitImpl(std::nullopt, &cancel); }
  bool tryTake() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return std::exchange(state_->pending, false);
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool pending = false;
  };
  bool waitImpl(std::optional<Clock::time_point> deadline, const CancelSignal* cancel) const {
    std::unique_lock<std::mutex> lock(state_->mu);
    bool got = sync_detail::waitUntil(
        lock, state_->cv, [&] { return state_->pending; }, deadline, cancel);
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

  std::shared_ptr<std::mutex> get(const std::string& key) const;
  // Keys whose mutex someone holds now.
  size_t size() const;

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

// A main thread driven by the test: background tasks that hand work to it
// with runOnMain block until the test runs their functions, and posted work
// waits for the test too, so orderings are deterministic.
//
//   support::TestMainLoop loop;          // the constructing thread is "main"
//   startBackgroundWork(loop);
//   loop.runUntil([&] { return done; });  // runs posted functions in order
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/sync.h"
#include "platform/platform.h"

namespace support {

class TestMainLoop : public platform::Dispatcher {
 public:
  TestMainLoop() : main_(std::this_thread::get_id()) {}
  ~TestMainLoop() override { close(); }

  bool runOnMain(std::function<void()> fn) override {
    if (onMainThread()) {
      fn();
      return true;
    }
    base::ResultSlot<bool> done;
    if (!enqueue({std::move(fn), done})) return false;
    return done.receive();
  }
  // Queued like runOnMain's work, from the main thread too; runs when the
  // test runs the loop.
  bool post(std::function<void()> fn) override { return enqueue({std::move(fn), std::nullopt}); }
  bool onMainThread() const override { return std::this_thread::get_id() == main_; }

  // Runs what is queued now (not what those functions queue); returns the count.
  int runPending() {
    std::deque<Item> items;
    {
      std::lock_guard<std::mutex> lock(mu_);
      items.swap(queue_);
    }
    for (Item& item : items) {
      item.fn();
      if (item.done) item.done->send(true);
    }
    return static_cast<int>(items.size());
  }

  // Waits for one posted function and runs it; false on time-out.
  bool runOne(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (!cv_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) return false;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    item.fn();
    if (item.done) item.done->send(true);
    return true;
  }

  // Runs posted functions until `done()` holds; false on time-out.
  template <class Pred>
  bool runUntil(Pred done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !runOne(left)) return done();
    }
    return true;
  }

  // Stops accepting work; queued callers return false without their function
  // running, and queued posts are dropped.
  void close() {
    std::deque<Item> items;
    {
      std::lock_guard<std::mutex> lock(mu_);
      closed_ = true;
      items.swap(queue_);
    }
    for (Item& item : items)
      if (item.done) item.done->send(false);
  }

  size_t pending() const {
    std::lock_guard<std::mutex> lock(mu_);
    return queue_.size();
  }

 private:
  struct Item {
    std::function<void()> fn;
    std::optional<base::ResultSlot<bool>> done;  // a waiting caller's
  };

  bool enqueue(Item item) {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return false;
    queue_.push_back(std::move(item));
    cv_.notify_all();
    return true;
  }

  std::thread::id main_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Item> queue_;
  bool closed_ = false;
};

}  // namespace support

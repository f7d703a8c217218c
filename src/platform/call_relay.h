// Calls carried from other threads to one thread that may not get to them
// in time (the UI Automation provider's calls, from the system's threads to
// the flyout's): the caller waits at most a time-out. A call the owning
// thread has not started by then is abandoned, and that thread skips it;
// one it has started is waited for, since its body refers to the caller's
// stack. At most `limit` calls wait at once; more are refused at once, so a
// stalled owning thread costs a client a bounded queue, not a growing one.
// Portable, so the native tests (and ThreadSanitizer) check every order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class CallRelay {
 public:
  enum class Outcome { kDone, kTimedOut, kRefused };

  explicit CallRelay(size_t limit) : limit_(limit) {}
  CallRelay(const CallRelay&) = delete;
  CallRelay& operator=(const CallRelay&) = delete;

  // On a caller's thread: queues `body`, has `wake` tell the owning thread
  // (false: it cannot be told, and the call is refused), and waits up to
  // `timeout` for it to have run.
  Outcome call(const std::function<void()>& body, std::chrono::milliseconds timeout, const std::function<bool()>& wake);
  // On the owning thread: runs every queued call that is still wanted.
  void runQueued();
  // No more calls: the queued ones are refused, and later ones too.
  void close();

 private:
  struct Pending {
    const std::function<void()>* body;
    enum class State { kQueued, kRunning, kDone, kAbandoned } state = State::kQueued;
  };

  const size_t limit_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Pending>> queue_;
  bool closed_ = false;
};

}  // namespace platform

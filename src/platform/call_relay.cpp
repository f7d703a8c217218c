/*
 * Each call is a Pending record shared by the caller, who waits on changed_, and the owning
 * thread, which pops it in runQueued and runs its body. Its state changes only under mu_, which
 * settles a time-out racing a start: a kQueued call can still be abandoned, a kRunning one must
 * finish.
 */
#include "platform/call_relay.h"

namespace platform {

CallRelay::Outcome CallRelay::call(const std::function<void()>& body, std::chrono::milliseconds timeout,
                                   const std::function<bool()>& wake) {
  auto pending = std::make_shared<Pending>();
  pending->body = &body;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_ || queue_.size() >= limit_) return Outcome::kRefused;
    queue_.push_back(pending);
  }
  // Called with mu_ free, so runQueued can take the queue before wake returns. The time-out starts
  // only afterwards.
  const bool woken = wake();
  std::unique_lock<std::mutex> lock(mu_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto finished = [&] { return pending->state == Pending::State::kDone; };
  if (woken) changed_.wait_until(lock, deadline, [&] { return finished() || closed_; });
  if (finished()) return Outcome::kDone;
  if (pending->state == Pending::State::kRunning) {
    // Started: its body refers to this caller's stack, so it is waited for.
    changed_.wait(lock, finished);
    return Outcome::kDone;
  }
  // Still queued, so the body never runs; erasing the record also frees its place under limit_.
  pending->state = Pending::State::kAbandoned;
  std::erase(queue_, pending);
  return woken && !closed_ ? Outcome::kTimedOut : Outcome::kRefused;
}

void CallRelay::runQueued() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!queue_.empty()) {
    std::shared_ptr<Pending> next = queue_.front();
    queue_.pop_front();
    if (next->state != Pending::State::kQueued) continue;
    next->state = Pending::State::kRunning;
    // Unlocked while the body runs, so other callers can still queue, time out or close.
    lock.unlock();
    (*next->body)();
    lock.lock();
    next->state = Pending::State::kDone;
    changed_.notify_all();
  }
}

void CallRelay::close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace platform

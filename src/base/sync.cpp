#include "base/sync.h"

namespace base {

void CancelSignal::cancel() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->cancelled.exchange(true, std::memory_order_acq_rel)) return;
  state_->cv.notify_all();
  // Under the lock, so a subscription cannot be reset (and its waiter gone)
  // while its callback runs.
  for (auto& wake : state_->wakers) wake();
}

bool CancelSignal::sleepFor(Clock::duration duration) const {
  std::unique_lock<std::mutex> lock(state_->mu);
  return !state_->cv.wait_for(lock, duration, [&] { return cancelled(); });
}

void CancelSignal::wait() const {
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->cv.wait(lock, [&] { return cancelled(); });
}

CancelSignal::Subscription CancelSignal::onCancel(std::function<void()> wake) const {
  Subscription sub;
  std::lock_guard<std::mutex> lock(state_->mu);
  if (cancelled()) {
    wake();
    return sub;
  }
  sub.state_ = state_;
  sub.it_ = state_->wakers.insert(state_->wakers.end(), std::move(wake));
  sub.active_ = true;
  return sub;
}

CancelSignal::Subscription& CancelSignal::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    it_ = other.it_;
    active_ = std::exchange(other.active_, false);
  }
  return *this;
}

void CancelSignal::Subscription::reset() {
  if (!active_) return;
  auto* state = static_cast<CancelSignal::State*>(state_.get());
  {
    std::lock_guard<std::mutex> lock(state->mu);
    state->wakers.erase(it_);
  }
  active_ = false;
  state_.reset();
}

std::shared_ptr<std::mutex> KeyedMutexes::get(const std::string& key) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  Entry& entry = state_->locks[key];
  if (!entry.mutex) entry.mutex = std::make_unique<std::mutex>();
  ++entry.holders;
  // Counted under the registry's lock rather than left to a weak pointer's
  // expiry: the last holder's release then happens before the next Get of
  // the key, which may make a new mutex. The deleter keeps the registry's
  // state alive, so a mutex may outlive the registry.
  return std::shared_ptr<std::mutex>(entry.mutex.get(), [state = state_, key](std::mutex*) {
    std::lock_guard<std::mutex> registryLock(state->mu);
    auto it = state->locks.find(key);
    if (--it->second.holders == 0) state->locks.erase(it);
  });
}

size_t KeyedMutexes::size() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->locks.size();
}

}  // namespace base

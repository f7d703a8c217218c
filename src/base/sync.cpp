#include "base/sync.h"

namespace base {

void CancelSignal::Cancel() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->cancelled.exchange(true, std::memory_order_acq_rel)) return;
  state_->cv.notify_all();
  // Under the lock, so a subscription cannot be reset (and its waiter gone)
  // while its callback runs.
  for (auto& wake : state_->wakers) wake();
}

bool CancelSignal::SleepFor(Clock::duration duration) const {
  std::unique_lock<std::mutex> lock(state_->mu);
  return !state_->cv.wait_for(lock, duration, [&] { return Cancelled(); });
}

void CancelSignal::Wait() const {
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->cv.wait(lock, [&] { return Cancelled(); });
}

CancelSignal::Subscription CancelSignal::OnCancel(std::function<void()> wake) const {
  Subscription sub;
  std::lock_guard<std::mutex> lock(state_->mu);
  if (Cancelled()) {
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
    Reset();
    state_ = std::move(other.state_);
    it_ = other.it_;
    active_ = std::exchange(other.active_, false);
  }
  return *this;
}

void CancelSignal::Subscription::Reset() {
  if (!active_) return;
  auto* state = static_cast<CancelSignal::State*>(state_.get());
  {
    std::lock_guard<std::mutex> lock(state->mu);
    state->wakers.erase(it_);
  }
  active_ = false;
  state_.reset();
}

}  // namespace base

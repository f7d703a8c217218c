#include "app/store/tasks.h"

#include <thread>

namespace app {

bool Tasks::start(std::function<void()> fn) const {
  bool taken = false;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    taken = !state_->stopped;
    if (taken) ++state_->running;
  }
  if (!taken) {
    // What it holds (a channel to close) goes here, at the end.
    fn = nullptr;
    return false;
  }
  std::thread([state = state_, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;  // whatever the task captured goes before it counts as ended
    std::lock_guard<std::mutex> ended(state->mu);
    --state->running;
    state->cv.notify_all();
  }).detach();
  return true;
}

size_t Tasks::running() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->running;
}

bool Tasks::handOver(const std::function<bool()>& send) const {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    if (state_->shut) return false;
    ++state_->handingOver;
  }
  const bool sent = send();
  std::lock_guard<std::mutex> lock(state_->mu);
  --state_->handingOver;
  state_->cv.notify_all();
  return sent;
}

bool Tasks::stop(std::chrono::steady_clock::duration deadline) const {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stopped = true;
  }
  state_->stopping.cancel();
  std::unique_lock<std::mutex> lock(state_->mu);
  const bool ended = state_->cv.wait_for(lock, deadline, [this] { return state_->running == 0; });
  state_->shut = true;
  // A hand-over already past the check returns as soon as the loop refuses it.
  const bool quiet = state_->cv.wait_for(lock, deadline, [this] { return state_->handingOver == 0; });
  return ended && quiet;
}

}  // namespace app

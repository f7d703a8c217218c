#include "app/store/tasks.h"

#include <thread>

namespace app {

void Tasks::start(std::function<void()> fn) const {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    ++state_->running;
  }
  std::thread([state = state_, fn = std::move(fn)]() mutable {
    fn();
    fn = nullptr;  // whatever the task captured goes before it counts as ended
    std::lock_guard<std::mutex> lock(state->mu);
    --state->running;
  }).detach();
}

size_t Tasks::running() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->running;
}

}  // namespace app

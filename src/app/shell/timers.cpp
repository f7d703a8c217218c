#include "app/shell/timers.h"

#include <algorithm>

namespace app {

ThreadTimers::ThreadTimers() : thread_([this] { run(); }) {}

ThreadTimers::~ThreadTimers() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

Timers::Id ThreadTimers::after(base::Clock::duration delay, std::function<void()> fn) {
  return add(delay, {}, std::move(fn));
}

Timers::Id ThreadTimers::every(base::Clock::duration period, std::function<void()> fn) {
  return add(period, period, std::move(fn));
}

Timers::Id ThreadTimers::add(base::Clock::duration delay, base::Clock::duration period, std::function<void()> fn) {
  Id id = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    id = ++lastId_;
    timers_.push_back({id, base::Clock::now() + delay, period, std::move(fn)});
  }
  // The thread may be asleep until a later timer, or with none at all.
  changed_.notify_all();
  return id;
}

void ThreadTimers::cancel(Id id) {
  std::function<void()> dropped;
  std::lock_guard<std::mutex> lock(mu_);
  auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
  if (it == timers_.end()) return;
  dropped = std::move(it->fn);
  timers_.erase(it);
  // Nothing to wake for: a thread asleep until this one's time finds
  // nothing due then and sleeps on.
}

void ThreadTimers::run() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    auto next =
        std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (next == timers_.end()) {
      changed_.wait(lock);
      continue;
    }
    const base::Clock::time_point due = next->due;
    if (base::Clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;  // the list may have changed meanwhile
    }
    const Id id = next->id;
    const base::Clock::duration period = next->period;
    std::function<void()> fn = next->fn;
    if (period == period.zero()) timers_.erase(next);
    // Unlocked: the callback may wait on the main thread, which may be adding
    // or cancelling timers.
    lock.unlock();
    fn();
    fn = nullptr;
    lock.lock();
    if (period == period.zero()) continue;
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) continue;  // cancelled while it ran
    // Ticks keep to the schedule however long a tick's work took; ticks the
    // work overran are skipped rather than bunched.
    const base::Clock::time_point now = base::Clock::now();
    it->due += period;
    while (it->due <= now) it->due += period;
  }
}

}  // namespace app

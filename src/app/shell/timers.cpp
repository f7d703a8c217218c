#include "app/shell/timers.h"

#include <algorithm>

namespace app {

MainLoopTimers::MainLoopTimers(platform::Application& platform, Now now) : platform_(platform), now_(std::move(now)) {
  platform_.onWake([this] { fire(); });
}

MainLoopTimers::~MainLoopTimers() {
  platform_.wakeIn(std::nullopt);
  platform_.onWake(nullptr);
}

Timers::Id MainLoopTimers::after(base::Clock::duration delay, std::function<void()> fn) {
  return add(delay, {}, std::move(fn));
}

Timers::Id MainLoopTimers::every(base::Clock::duration period, std::function<void()> fn) {
  return add(period, period, std::move(fn));
}

Timers::Id MainLoopTimers::add(base::Clock::duration delay, base::Clock::duration period, std::function<void()> fn) {
  const Id id = ++lastId_;
  timers_.push_back({id, now_() + delay, period, std::move(fn)});
  arm();
  return id;
}

void MainLoopTimers::cancel(Id id) {
  auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
  if (it == timers_.end()) return;
  // Moved out first: what it holds may cancel timers as it goes.
  std::function<void()> dropped = std::move(it->fn);
  timers_.erase(it);
  // Not woken for nothing: the wake is the point of having no thread.
  arm();
}

void MainLoopTimers::fire() {
  armedFor_.reset();  // it went off
  const base::Clock::time_point start = now_();
  // Only what was there and due when the wake came: a callback that adds a
  // timer due at once waits for the next wake rather than holding the loop.
  const Id last = lastId_;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (!it->running && it->id <= last && it->due <= start && (next == timers_.end() || it->due < next->due))
        next = it;
    // Nothing due: a wake that came early is armed again, not acted on.
    if (next == timers_.end()) break;
    const Id id = next->id;
    const base::Clock::duration period = next->period;
    std::function<void()> fn = next->fn;
    if (period == period.zero()) {
      timers_.erase(next);
    } else {
      next->running = true;  // a nested loop's wake must not run it again
    }
    fn();
    fn = nullptr;
    if (period == period.zero()) continue;
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) continue;  // cancelled while it ran
    it->running = false;
    // Ticks keep to the schedule however long a tick's work took; ticks the
    // work overran are skipped rather than bunched.
    const base::Clock::time_point now = now_();
    it->due += period;
    while (it->due <= now) it->due += period;
  }
  arm();
}

void MainLoopTimers::arm() {
  std::optional<base::Clock::time_point> due;
  for (const Timer& t : timers_)
    if (!t.running && (!due || t.due < *due)) due = t.due;
  if (due == armedFor_) return;
  armedFor_ = due;
  if (!due) {
    platform_.wakeIn(std::nullopt);
    return;
  }
  platform_.wakeIn(std::max(*due - now_(), base::Clock::duration::zero()));
}

}  // namespace app

// The shell's delayed and periodic work. The callbacks run on the main
// thread, between the loop's other work. Tests put in a clock they advance
// by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/sync.h"
#include "platform/platform.h"

namespace app {

class Timers {
 public:
  // Names a timer for cancel; never 0.
  using Id = uint64_t;

  virtual ~Timers() = default;
  // Runs `fn` once, `delay` from now.
  virtual Id after(base::Clock::duration delay, std::function<void()> fn) = 0;
  // Runs `fn` every `period`, the first time one period from now, until
  // cancelled or for as long as the timers live.
  virtual Id every(base::Clock::duration period, std::function<void()> fn) = 0;
  // The timer fires no more; from inside its own callback too.
  virtual void cancel(Id id) = 0;
};

// Every timer on the platform's one main-thread wake, armed for the earliest
// due; with none it is disarmed. Destroying the timers disarms it. Used on
// the main thread only.
class MainLoopTimers final : public Timers {
 public:
  using Now = std::function<base::Clock::time_point()>;
  explicit MainLoopTimers(platform::Application& platform, Now now = base::Clock::now);
  MainLoopTimers(const MainLoopTimers&) = delete;
  MainLoopTimers& operator=(const MainLoopTimers&) = delete;
  ~MainLoopTimers() override;

  Id after(base::Clock::duration delay, std::function<void()> fn) override;
  Id every(base::Clock::duration period, std::function<void()> fn) override;
  void cancel(Id id) override;

 private:
  struct Timer {
    Id id;
    base::Clock::time_point due;
    base::Clock::duration period;  // zero: fires once
    std::function<void()> fn;
    bool running = false;  // its callback is under way
  };
  Id add(base::Clock::duration delay, base::Clock::duration period, std::function<void()> fn);
  // The wake: runs what is due, then arms for what is next.
  void fire();
  void arm();

  platform::Application& platform_;
  Now now_;
  std::vector<Timer> timers_;
  Id lastId_ = 0;
  // The wake's time as last asked for; none while disarmed.
  std::optional<base::Clock::time_point> armedFor_;
};

}  // namespace app

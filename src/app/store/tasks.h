// Background tasks of the store. Each task is a thread of its own, and hands
// its results to the main thread through `handOver`. The end goes in order
// (`stop`): no new task starts, the running ones are told to end and waited
// for up to a deadline, and only then is the hand-over shut, so that a task
// that outlives the wait never reaches a main loop or store that is gone.
// Tests wait for `idle` before they tear down what the tasks post to.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "base/sync.h"

namespace app {

// How long the end waits for running tasks: a DDC/CI exchange in progress
// ends well within it; a LAN request may not (its own time-out is 4 s) and
// is then left to end with the process.
inline constexpr std::chrono::seconds kTasksStopTime{3};

class Tasks {
 public:
  Tasks() : state_(std::make_shared<State>()) {}

  // Runs `fn` on a new thread. Once stopping it starts nothing, drops `fn`
  // here and returns false.
  bool start(std::function<void()> fn) const;

  // Tasks started and not yet ended.
  size_t running() const;
  bool idle() const { return running() == 0; }

  // Fires when `stop` begins; a task that waits can wait on it too.
  const base::CancelSignal& stopping() const { return state_->stopping; }

  // Calls `send` (a hand-over to the main thread's dispatch) while the
  // hand-over is open; false without calling it once it is shut.
  bool handOver(const std::function<bool()>& send) const;

  // The end: starts no more tasks, fires `stopping`, waits up to `deadline`
  // for the running tasks to end, then shuts the hand-over (waiting up to
  // `deadline` again for hand-overs already under way). Called on the main
  // thread once its loop takes no more work, so that a task handing over is
  // refused at once rather than waited for. True when every task ended: a
  // task still running may yet touch what it captured, which must stay.
  bool stop(std::chrono::steady_clock::duration deadline) const;

 private:
  struct State {
    mutable std::mutex mu;
    std::condition_variable cv;
    size_t running = 0;
    bool stopped = false;    // no new tasks
    bool shut = false;       // no hand-overs
    size_t handingOver = 0;  // hand-overs under way
    base::CancelSignal stopping;
  };
  std::shared_ptr<State> state_;
};

}  // namespace app

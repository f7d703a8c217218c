// Background tasks of the store. Each task is a thread of its own that is
// never joined: the process may end while tasks still run. Tests wait for
// `idle` before they tear down what the tasks post to.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace app {

class Tasks {
 public:
  Tasks() : state_(std::make_shared<State>()) {}

  // Runs `fn` on a new thread.
  void start(std::function<void()> fn) const;

  // Tasks started and not yet ended.
  size_t running() const;
  bool idle() const { return running() == 0; }

 private:
  struct State {
    mutable std::mutex mu;
    size_t running = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace app

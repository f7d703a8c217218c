// What the application needs from the windowing platform. The Win32
// implementation (win32/) is the product; tests drive a fake.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace platform {

// The application's package information; the lock and the launch-at-login
// entry are keyed by `identifier`.
struct Package {
  std::string name;
  std::string version;
  std::string identifier;
};

enum class ActivationPolicy { kRegular, kAccessory };

enum class InstanceLock { kAcquired, kHandedOver };

// Main-thread dispatch: what background tasks use to hand results back.
class Dispatcher {
 public:
  virtual ~Dispatcher() = default;
  // Runs `fn` on the main thread and waits until it has run (directly when
  // called there). Returns false at once, without running it, when the loop
  // no longer accepts work.
  virtual bool runOnMain(std::function<void()> fn) = 0;
  // Queues `fn` to run on the main thread and returns at once, also when
  // called there (it runs after the work in hand, never inside the caller).
  // What one thread posts runs in order, also among its runOnMain calls.
  // Returns false, and `fn` never runs, when the loop no longer accepts work:
  // a post after the loop has stopped is dropped.
  virtual bool post(std::function<void()> fn) = 0;
  virtual bool onMainThread() const = 0;
};

class Application : public Dispatcher {
 public:

  virtual void setName(std::string name) = 0;
  virtual void setActivationPolicy(ActivationPolicy policy) = 0;

  // Acquired: this process now holds the single-instance lock. HandedOver:
  // the running instance holds it and has accepted `args` and this process's
  // working directory, which reach it as its second-instance event (only an
  // instance with a handler accepts them). Error ("platform: ..."): the lock
  // could not be taken or the hand-over failed.
  virtual base::Result<InstanceLock> requestSingleInstanceLock(const std::vector<std::string>& args) = 0;
  virtual void onSecondInstance(std::function<void(std::vector<std::string> args, std::string cwd)> handler) = 0;
  // Without a handler the application quits when its last window closes.
  virtual void onAllWindowsClosed(std::function<void()> handler) = 0;

  // Runs `fn` on the main thread once the event loop is running.
  virtual void whenReady(std::function<void()> fn) = 0;
  // The event loop; returns when the application quits.
  virtual base::Error run() = 0;
  // Quits from the main thread.
  virtual void quit() = 0;
  // Queues a quit on the main thread; callable from any thread.
  virtual void postQuit() = 0;

  // Launch at login for the current user.
  virtual base::Error setOpenAtLogin(bool on) = 0;
  virtual bool openAtLogin() = 0;
};

}  // namespace platform

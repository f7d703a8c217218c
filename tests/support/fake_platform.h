// A windowing platform run by the test: WhenReady callbacks and posted work
// queue up and run when the test's loop (Run) drains them.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace support {

class FakeApplication : public platform::Application {
 public:
  // What the application was asked to do, for assertions.
  std::string name;
  platform::ActivationPolicy policy = platform::ActivationPolicy::Regular;
  bool allWindowsClosedHandled = false;
  int lockRequests = 0;
  int readyCallbacks = 0;  // WhenReady calls
  int runs = 0;
  bool quit = false;

  // Behaviour the test sets up.
  bool lockHeldElsewhere = false;
  base::Error lockError;    // returned by RequestSingleInstanceLock
  bool loginState = false;
  base::Error loginError;   // returned by SetOpenAtLogin (state then unchanged)
  base::Error runError;     // returned by Run after its queue drains
  std::vector<std::string> handedOverArgs;

  void SetName(std::string n) override { name = std::move(n); }
  void SetActivationPolicy(platform::ActivationPolicy p) override { policy = p; }
  base::Result<platform::InstanceLock> RequestSingleInstanceLock(const std::vector<std::string>& args) override {
    ++lockRequests;
    if (lockError) return lockError;
    if (!lockHeldElsewhere) return platform::InstanceLock::Acquired;
    handedOverArgs = args;
    return platform::InstanceLock::HandedOver;
  }
  void OnSecondInstance(std::function<void(std::vector<std::string>, std::string)> h) override {
    secondInstance = std::move(h);
  }
  void OnAllWindowsClosed(std::function<void()> h) override {
    allWindowsClosedHandled = static_cast<bool>(h);
    allClosed = std::move(h);
  }
  void WhenReady(std::function<void()> fn) override {
    ++readyCallbacks;
    queue.push_back(std::move(fn));
  }
  // Runs queued work in order until a quit, then answers with runError.
  base::Error Run() override {
    ++runs;
    while (!quit && !queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
    return runError;
  }
  void Quit() override { quit = true; }
  void PostQuit() override {
    queue.push_back([this] { quit = true; });
  }
  bool RunOnMain(std::function<void()> fn) override {
    if (quit) return false;
    fn();
    return true;
  }
  bool OnMainThread() const override { return true; }
  base::Error SetOpenAtLogin(bool on) override {
    if (loginError) return loginError;
    loginState = on;
    return {};
  }
  bool OpenAtLogin() override { return loginState; }

  std::deque<std::function<void()>> queue;
  std::function<void(std::vector<std::string>, std::string)> secondInstance;
  std::function<void()> allClosed;
};

}  // namespace support

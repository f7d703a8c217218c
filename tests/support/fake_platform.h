// A windowing platform run by the test: whenReady callbacks and posted work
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
  platform::ActivationPolicy policy = platform::ActivationPolicy::kRegular;
  bool allWindowsClosedHandled = false;
  int lockRequests = 0;
  int readyCallbacks = 0;  // whenReady calls
  int runs = 0;
  bool quitting = false;

  // Behaviour the test sets up.
  bool lockHeldElsewhere = false;
  base::Error lockError;  // returned by requestSingleInstanceLock
  bool loginState = false;
  base::Error loginError;  // returned by setOpenAtLogin (state then unchanged)
  base::Error runError;    // returned by Run after its queue drains
  std::vector<std::string> handedOverArgs;

  void setName(std::string n) override { name = std::move(n); }
  void setActivationPolicy(platform::ActivationPolicy p) override { policy = p; }
  base::Result<platform::InstanceLock> requestSingleInstanceLock(const std::vector<std::string>& args) override {
    ++lockRequests;
    if (lockError.failed()) return lockError;
    if (!lockHeldElsewhere) return platform::InstanceLock::kAcquired;
    handedOverArgs = args;
    return platform::InstanceLock::kHandedOver;
  }
  void onSecondInstance(std::function<void(std::vector<std::string>, std::string)> h) override {
    secondInstance = std::move(h);
  }
  void onAllWindowsClosed(std::function<void()> h) override {
    allWindowsClosedHandled = static_cast<bool>(h);
    allClosed = std::move(h);
  }
  void whenReady(std::function<void()> fn) override {
    ++readyCallbacks;
    queue.push_back(std::move(fn));
  }
  // Runs queued work in order until a quit, then answers with runError.
  base::Error run() override {
    ++runs;
    while (!quitting && !queue.empty()) {
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
    return runError;
  }
  void quit() override { quitting = true; }
  void postQuit() override {
    queue.push_back([this] { quitting = true; });
  }
  bool runOnMain(std::function<void()> fn) override {
    if (quitting) return false;
    fn();
    return true;
  }
  // Queued behind what is there; dropped once quitting.
  bool post(std::function<void()> fn) override {
    if (quitting) return false;
    queue.push_back(std::move(fn));
    return true;
  }
  bool onMainThread() const override { return true; }
  base::Error setOpenAtLogin(bool on) override {
    if (loginError.failed()) return loginError;
    loginState = on;
    return {};
  }
  bool openAtLogin() override { return loginState; }

  // The tray shell's pieces: not yet simulated.
  base::Result<std::unique_ptr<platform::TrayIcon>> createTrayIcon(std::string_view, std::string) override {
    return base::Error::make("platform: no tray icon in this fake yet");
  }
  base::Result<std::shared_ptr<platform::Flyout>> createFlyout(platform::TrayIcon&, platform::FlyoutOptions) override {
    return base::Error::make("platform: no flyout in this fake yet");
  }
  platform::Display primaryDisplay() override { return {}; }
  platform::Display displayNearest(int, int) override { return {}; }
  void onDisplaysChanged(std::function<void()>) override {}
  void onPowerResume(std::function<void()>) override {}
  void onQuitting(std::function<void()>) override {}
  base::Error registerShortcut(std::string_view, std::function<void()>) override {
    return base::Error::make("platform: no shortcuts in this fake yet");
  }
  void unregisterAllShortcuts() override {}

  std::deque<std::function<void()>> queue;
  std::function<void(std::vector<std::string>, std::string)> secondInstance;
  std::function<void()> allClosed;
};

}  // namespace support

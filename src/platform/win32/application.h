// The Win32 application object.
//
// Covers: single-instance lock and the channel to the running instance
// (instance.h: a named mutex and a named pipe, both for this user alone,
// each end checking the other's process), a second start's arguments and
// working directory handed over, reported as failed unless the instance
// accepted them, and commands answered over the same channel (one whose
// sender closed its end before the answer is dropped; at quit every one
// still waiting is answered at once, before the process may end); a lock that
// cannot be created, or one another program made, is an error, not
// "running"; the event loop; main-thread dispatch (run-and-wait, and post
// without waiting) through one queue that a message-only window is woken
// for; the main thread's wake, a
// timer of the same window; quit;
// launch at login through the current user's Run key; the tray icon
// (tray_icon.h), displays in DIPs (displays.h); a hidden top-level window for
// what Windows broadcasts (display changes, power, end of session) and for
// global shortcuts; the quitting event, once, however the loop ends (at the
// end of the session inside it, a menu open then ended), after which what
// the system or other programs send is not acted on.
// Leaves out: the activation policy (Windows has no such notion; the value
// is accepted and ignored).
#pragma once

#include <windows.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/sync.h"
#include "platform/accelerator.h"
#include "platform/platform.h"
#include "platform/resume_filter.h"
#include "platform/win32/flyout_window.h"
#include "platform/win32/instance.h"

namespace platform::win32 {

// The marker the Run-key entry adds to a login start; commandLine removes it.
inline constexpr const char* kLoginMarker = "--launched-at-login";

// The process's arguments after the program name, without the login marker.
std::vector<std::string> commandLine();

class Application final : public platform::Application {
 public:
  explicit Application(platform::Package package);
  ~Application() override;

  void setName(std::string name) override { name_ = std::move(name); }
  void setActivationPolicy(ActivationPolicy) override {}
  base::Result<InstanceLock> requestSingleInstanceLock(const std::vector<std::string>& args) override;
  void onSecondInstance(std::function<void(std::vector<std::string>, std::string)> handler) override;
  base::Result<std::optional<std::string>> sendCommand(const std::vector<std::string>& args) override;
  void onCommand(std::function<void(CommandId, std::vector<std::string>, Reply)> handler) override {
    command_ = std::move(handler);
  }
  void onCommandAbandoned(std::function<void(CommandId)> handler) override { commandAbandoned_ = std::move(handler); }
  void onAllWindowsClosed(std::function<void()> handler) override { allClosed_ = std::move(handler); }
  void whenReady(std::function<void()> fn) override;
  void onWake(std::function<void()> handler) override { wake_ = std::move(handler); }
  void wakeIn(std::optional<std::chrono::steady_clock::duration> in) override;
  base::Error run() override;
  void quit() override;
  void postQuit() override;
  bool runOnMain(std::function<void()> fn) override;
  bool post(std::function<void()> fn) override;
  bool onMainThread() const override { return GetCurrentThreadId() == mainThread_; }
  base::Error setOpenAtLogin(bool on) override;
  bool openAtLogin() override;
  base::Error openURI(std::string_view uri) override;
  base::Error startProgram(std::string_view program, std::string_view arguments) override;
  base::Result<std::unique_ptr<TrayIcon>> createTrayIcon(std::string_view png, std::string tooltip) override;
  base::Result<std::shared_ptr<Flyout>> createFlyout(TrayIcon& anchor, FlyoutOptions options) override;
  bool drawsFlyoutsAhead() const override { return true; }
  void settleGraphics() override;
  Display primaryDisplay() override;
  Display displayNearest(int x, int y) override;
  std::string displayUnderPointer() override;
  void onDisplaysChanged(std::function<void()> handler) override;
  void onPowerResume(std::function<void()> handler) override;
  void onClockChanged(std::function<void()> handler) override { clockChanged_ = std::move(handler); }
  void onSessionBack(std::function<void()> handler) override { sessionBack_ = std::move(handler); }
  void onQuitting(std::function<void()> handler) override;
  base::Error registerShortcut(std::string_view accelerator, std::function<void()> callback) override;
  void unregisterAllShortcuts() override;

 private:
  struct Task {
    std::function<void()> fn;
    std::optional<base::ResultSlot<bool>> done;  // a waiting caller's: true ran, false the loop had ended
  };

  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  std::string instancePrefix() const;
  base::Error ensureWindow();
  base::Error ensureSessionWindow();
  void finishQuitting();
  bool enqueue(Task task);
  void runTasks();
  void abandonTasks();
  std::wstring instanceClassName() const;

  platform::Package package_;
  FlyoutWindows flyouts_;  // main thread only
  std::string name_;
  DWORD mainThread_;
  HWND window_ = nullptr;         // message-only: dispatch and the wake
  HWND sessionWindow_ = nullptr;  // hidden top-level: broadcasts and hotkeys
  HANDLE instanceMutex_ = nullptr;
  std::unique_ptr<InstanceServer> instance_;  // the channel, while this process holds the lock
  bool ownsInstance_ = false;
  std::function<void(std::vector<std::string>, std::string)> secondInstance_;
  std::function<void()> allClosed_;
  std::vector<std::function<void()>> ready_;
  std::function<void()> wake_;
  std::function<void(CommandId, std::vector<std::string>, Reply)> command_;
  std::function<void(CommandId)> commandAbandoned_;
  std::function<void()> displaysChanged_;
  std::function<void()> powerResume_;
  std::function<void()> clockChanged_;
  std::function<void()> sessionBack_;
  std::function<void()> quitting_;
  bool quittingRan_ = false;
  ResumeFilter resume_;
  struct Shortcut {
    Accelerator accelerator;
    std::function<void()> callback;
  };
  std::map<int, Shortcut> shortcuts_;  // by hotkey id
  int nextShortcutId_ = 1;

  std::mutex mu_;  // guards tasks_ and accepting_
  std::deque<Task> tasks_;
  bool accepting_ = true;
};

}  // namespace platform::win32

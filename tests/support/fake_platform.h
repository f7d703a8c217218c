// A windowing platform run by the test: whenReady callbacks and posted work
// queue up and run when the test's loop (run) drains them. Tray icon,
// flyout, displays, events and shortcuts are simulated: the test sets what
// the system would report and triggers what the user would do.
//
//   FakeApplication app;
//   app.primary = {.workArea = {0, 0, 1920, 1040}};
//   ... app.tray->click(); app.flyout()->closeBySystem(); app.press("Ctrl+Alt+M");
//
// Background threads that hand work over with runOnMain wait in `tasks`
// until the test runs it (tasks.runUntil, or run()).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/accelerator.h"
#include "platform/platform.h"
#include "platform/tray_wheel.h"
#include "support/test_main_loop.h"
#include "ui/toolkit/context.h"

namespace support {

class FakeApplication;

class FakeTrayIcon final : public platform::TrayIcon {
 public:
  FakeTrayIcon(FakeApplication& app, std::string image, std::string tip)
      : png(std::move(image)), tooltip(std::move(tip)), app_(app), system_(*this), wheel_(system_) {}
  ~FakeTrayIcon() override;

  const std::string png;
  std::string tooltip;                    // as set now
  std::vector<platform::MenuEntry> menu;  // attached now
  // Each pop-up's labels as shown (a separator as "-").
  std::vector<std::vector<std::string>> shownMenus;
  // The entry the user picks at the next pop-up; none dismisses it.
  std::optional<std::string> choose;
  base::Error popUpError;  // the next pop-ups fail with it
  // Runs while the next pop-up is up, as what the system sends during the
  // menu's own loop (the end of the session) would.
  std::function<void()> whileOpen;
  bool menuOpen = false;  // a pop-up's loop runs

  // The user's clicks; false when no handler is set.
  bool click() { return fire(clicked_); }
  bool rightClick() { return fire(rightClicked_); }

  // The pointer moving to `to` (FakeApplication::pointer), as the system
  // reports it: to the hook while there is one, to the icon's callback when
  // it lands on the icon (FakeApplication::trayBounds).
  void movePointer(platform::Point to);
  // One turn of the wheel by `delta` (TrayWheel::kNotch a notch) at the
  // pointer: true when the hook took it from what lies under the pointer.
  // What the hook posts runs with the application's queue.
  bool turnWheel(int delta);
  // The hook's check timer going off; false when it is not armed.
  bool fireCheck();
  bool hooked() const { return wheel_.hooked(); }
  bool checkArmed = false;

  void setMenu(std::vector<platform::MenuEntry> entries) override { menu = std::move(entries); }
  base::Error popUpMenu() override;
  platform::Bounds bounds() override;
  void onClick(std::function<void()> handler) override { clicked_ = std::move(handler); }
  void onRightClick(std::function<void()> handler) override { rightClicked_ = std::move(handler); }
  void onWheel(std::function<void(int)> handler) override;
  void setTooltip(std::string tip) override { tooltip = std::move(tip); }

 private:
  static bool fire(const std::function<void()>& handler) {
    if (!handler) return false;
    handler();
    return true;
  }
  // The system under the wheel's hook: the application's log and pointer.
  class System final : public platform::TrayWheel::System {
   public:
    explicit System(FakeTrayIcon& icon) : icon_(icon) {}
    bool installHook() override;
    void removeHook() override;
    void armCheck() override { icon_.checkArmed = true; }
    void disarmCheck() override { icon_.checkArmed = false; }
    platform::Bounds iconRect(platform::Point at) override;
    platform::Point cursor() override;

   private:
    FakeTrayIcon& icon_;
  };
  // What the hook posts runs only while the icon is there.
  void postToIcon(std::function<void(FakeTrayIcon&)> fn);

  FakeApplication& app_;
  std::function<void()> clicked_, rightClicked_;
  std::function<void(int)> wheeled_;
  std::shared_ptr<FakeTrayIcon*> self_ = std::make_shared<FakeTrayIcon*>(this);
  System system_;
  platform::TrayWheel wheel_;  // after the system it uses
};

class FakeFlyout final : public platform::Flyout {
 public:
  explicit FakeFlyout(platform::FlyoutOptions made)
      : options(std::move(made)), width(options.width), height(options.height) {}

  const platform::FlyoutOptions options;
  std::string title;
  int x = 0, y = 0, width, height;
  bool isVisible = false;
  bool closed = false;
  int shows = 0;
  int invalidations = 0;
  int positionsSet = 0;
  int layOuts = 0;                          // builds laid out by layOut()
  int prerenders = 0, prerendersShown = 0;  // prerender() calls, and those while shown
  // The size and the builds laid out when show() first ran.
  int shownWidth = 0, shownHeight = 0, layOutsBeforeShow = 0;
  platform::Backdrop got = platform::Backdrop::kOpaque;  // what backdrop() answers
  // What layOut() measures text with; without it layOut() builds nothing.
  toolkit::TextMeasure measure;

  // The platform closing it by itself (lost activation, Esc).
  void closeBySystem() { close(); }
  // A system setting changed what the platform grants behind it.
  void changeBackdrop(platform::Backdrop now) {
    got = now;
    if (backdropChanged_) backdropChanged_();
  }

  void setTitle(std::string t) override { title = std::move(t); }
  void setSize(int w, int h) override;
  void setPosition(int px, int py) override {
    x = px;
    y = py;
    ++positionsSet;
  }
  platform::Bounds bounds() override { return {x, y, width, height}; }
  bool visible() override { return isVisible; }
  void show() override {
    if (closed) return;
    if (shows++ == 0) {
      shownWidth = width;
      shownHeight = height;
      layOutsBeforeShow = layOuts;
    }
    isVisible = true;
  }
  void close() override;
  void layOut() override;
  void prerender() override {
    ++prerenders;
    if (isVisible) ++prerendersShown;
  }
  void invalidate() override {
    if (!closed) ++invalidations;
  }
  platform::Backdrop backdrop() override { return got; }
  void onResized(std::function<void()> handler) override { resized_ = std::move(handler); }
  void onBackdropChanged(std::function<void()> handler) override { backdropChanged_ = std::move(handler); }
  void onClosed(std::function<void()> handler) override { closedHandler_ = std::move(handler); }

 private:
  std::function<void()> resized_, backdropChanged_, closedHandler_;
  std::unique_ptr<toolkit::Context> layOutCtx_;
};

class FakeApplication : public platform::Application {
 public:
  FakeApplication() : main_(std::this_thread::get_id()) {}

  // What the application was asked to do, for assertions.
  std::string name;
  platform::ActivationPolicy policy = platform::ActivationPolicy::kRegular;
  bool allWindowsClosedHandled = false;
  int lockRequests = 0;
  int readyCallbacks = 0;  // whenReady calls
  int runs = 0;
  bool quitting = false;
  int quittingHandlersRun = 0;
  // Platform calls of the shell's pieces in order: "tray created", "tray
  // destroyed", "flyout created", "shortcuts unregistered", "hook
  // installed", "hook removed"; `onLog` sees
  // each as it happens.
  std::vector<std::string> log;
  std::function<void(const std::string&)> onLog;

  // Behaviour the test sets up.
  bool lockHeldElsewhere = false;
  base::Error lockError;  // returned by requestSingleInstanceLock
  bool loginState = false;
  base::Error loginError;  // returned by setOpenAtLogin (state then unchanged)
  base::Error runError;    // returned by Run after its queue drains
  std::vector<std::string> handedOverArgs;
  // Command starts reach `running` (none: no instance runs) and wait there
  // until it answers; `commandError` refuses them before that.
  FakeApplication* running = nullptr;
  base::Error commandError;
  std::vector<std::vector<std::string>> sentCommands;
  // run() also waits for work that background threads hand over, until a
  // quit (off: it returns once nothing is queued).
  bool runUntilQuit = false;
  base::Error trayError;    // createTrayIcon refuses with it
  base::Error flyoutError;  // createFlyout refuses with it
  // The backdrop the flyouts made get when they ask for a translucent one.
  platform::Backdrop grantedBackdrop = platform::Backdrop::kOpaque;
  // Given to the flyouts made as their FakeFlyout::measure.
  toolkit::TextMeasure flyoutMeasure;
  std::vector<platform::FlyoutOptions> prepared;  // prepareFlyout calls, in order
  bool drawsAhead = false;                        // what drawsFlyoutsAhead() answers
  platform::Bounds trayBounds;                    // what the icon reports (all zero: the platform cannot tell)
  platform::Point pointer;                        // where the pointer is
  bool hookRefused = false;                       // the system refuses the wheel's hook
  int hooks = 0;                                  // low-level mouse hooks in place now
  platform::Display primary;
  std::vector<platform::Display> others;  // besides the primary
  // Accelerator text → the reason the system gives for refusing it.
  std::map<std::string, std::string> systemRefuses;
  // What openURI and startProgram were asked to open, in order: the URI, or
  // the program and its arguments joined by a space; those in `openRefuses`
  // fail with "platform: <reason>".
  std::vector<std::string> opened;
  std::map<std::string, std::string> openRefuses;

  // ---- the simulated pieces -------------------------------------------------
  FakeTrayIcon* tray = nullptr;                      // the icon while it exists
  std::vector<std::shared_ptr<FakeFlyout>> flyouts;  // every one made, closed ones too
  FakeFlyout* flyout();                              // the open one, or null
  struct Shortcut {
    std::string text;  // as registered
    platform::Accelerator accelerator;
    std::function<void()> callback;
  };
  std::vector<Shortcut> shortcuts;  // registered now
  int registerAttempts = 0;
  // Presses a registered combination (given in any spelling); false when none is.
  bool press(std::string_view accelerator);
  void fireDisplaysChanged() {
    if (displaysChanged_) displaysChanged_();
  }
  void firePowerResume() {
    if (powerResume_) powerResume_();
  }
  void fireClockChanged() {
    if (clockChanged_) clockChanged_();
  }
  void fireSessionBack() {
    if (sessionBack_) sessionBack_();
  }
  void fireSecondInstance(std::vector<std::string> args, std::string cwd = "/") {
    if (secondInstance) secondInstance(std::move(args), std::move(cwd));
  }
  void record(const std::string& event) {
    log.push_back(event);
    if (onLog) onLog(event);
  }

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
  base::Result<std::optional<std::string>> sendCommand(const std::vector<std::string>& args) override;
  void onCommand(std::function<void(CommandId, std::vector<std::string>, Reply)> h) override {
    commandHandler = std::move(h);
  }
  void onCommandAbandoned(std::function<void(CommandId)> h) override { abandonedHandler = std::move(h); }
  void onAllWindowsClosed(std::function<void()> h) override {
    allWindowsClosedHandled = static_cast<bool>(h);
    allClosed = std::move(h);
  }
  void whenReady(std::function<void()> fn) override {
    ++readyCallbacks;
    queue.push_back(std::move(fn));
  }
  // The main thread's timer: armed for `wakeArmed` until the test fires it.
  void onWake(std::function<void()> handler) override { wake_ = std::move(handler); }
  void wakeIn(std::optional<std::chrono::steady_clock::duration> in) override {
    wakeArmed = in;
    ++wakeArmings;
  }
  // The timer going off, as the loop would run it; false when it is not armed.
  bool fireWake() {
    if (!wakeArmed) return false;
    wakeArmed.reset();
    std::function<void()> wake = wake_;
    if (wake) wake();
    return true;
  }
  bool wakeHandled() const { return static_cast<bool>(wake_); }
  // Runs queued work, and work handed over by other threads, in order until
  // a quit, then answers with runError.
  base::Error run() override {
    ++runs;
    while (!quitting && (runUntilQuit || !queue.empty() || tasks.pending() > 0)) {
      if (queue.empty()) {
        if (tasks.pending() > 0) {
          tasks.runPending();
        } else if (!tasks.runOne()) {
          break;  // nothing arrived in time: the test fails on what is missing
        }
        continue;
      }
      auto fn = std::move(queue.front());
      queue.pop_front();
      fn();
    }
    return runError;
  }
  // The quitting handler runs first, while work is still accepted, as the
  // platform's does; from then on work is refused.
  void quit() override;
  void postQuit() override {
    queue.push_back([this] { quit(); });
  }
  bool runOnMain(std::function<void()> fn) override {
    if (!onMainThread()) return tasks.runOnMain(std::move(fn));
    if (quitting) return false;
    fn();
    return true;
  }
  // Queued behind what is there; dropped once quitting.
  bool post(std::function<void()> fn) override {
    if (!onMainThread()) return tasks.post(std::move(fn));
    if (quitting) return false;
    queue.push_back(std::move(fn));
    return true;
  }
  bool onMainThread() const override { return std::this_thread::get_id() == main_; }
  base::Error setOpenAtLogin(bool on) override {
    if (loginError.failed()) return loginError;
    loginState = on;
    return {};
  }
  bool openAtLogin() override { return loginState; }
  base::Error openURI(std::string_view uri) override { return open(std::string(uri)); }
  base::Error startProgram(std::string_view program, std::string_view arguments) override {
    return open(std::string(program) + (arguments.empty() ? "" : " ") + std::string(arguments));
  }

  base::Result<std::unique_ptr<platform::TrayIcon>> createTrayIcon(std::string_view png, std::string tooltip) override;
  base::Result<std::shared_ptr<platform::Flyout>> createFlyout(platform::TrayIcon& anchor,
                                                               platform::FlyoutOptions options) override;
  void prepareFlyout(const platform::FlyoutOptions& options) override { prepared.push_back(options); }
  bool drawsFlyoutsAhead() const override { return drawsAhead; }
  platform::Display primaryDisplay() override { return primary; }
  // The display whose bounds hold the point, else the primary.
  platform::Display displayNearest(int x, int y) override;
  std::string displayUnderPointer() override { return pointerDisplay; }
  void onDisplaysChanged(std::function<void()> handler) override { displaysChanged_ = std::move(handler); }
  void onPowerResume(std::function<void()> handler) override { powerResume_ = std::move(handler); }
  void onClockChanged(std::function<void()> handler) override { clockChanged_ = std::move(handler); }
  void onSessionBack(std::function<void()> handler) override { sessionBack_ = std::move(handler); }
  void onQuitting(std::function<void()> handler) override { quitting_ = std::move(handler); }
  // Refuses malformed text (the parser's error), a combination registered
  // already, and what `systemRefuses` names, as the real platform does.
  base::Error registerShortcut(std::string_view accelerator, std::function<void()> callback) override;
  void unregisterAllShortcuts() override {
    shortcuts.clear();
    record("shortcuts unregistered");
  }

  std::deque<std::function<void()>> queue;
  TestMainLoop tasks;  // what other threads hand over
  std::function<void(std::vector<std::string>, std::string)> secondInstance;
  std::function<void(CommandId, std::vector<std::string>, Reply)> commandHandler;
  std::function<void(CommandId)> abandonedHandler;
  CommandId lastCommandId = 0;  // the id sendCommand gave the last one
  // Runs queued and handed-over work until `done` holds; false when nothing
  // more arrives in time.
  bool runUntil(const std::function<bool()>& done);
  std::function<void()> allClosed;
  std::optional<std::pair<int, int>> lastNearestQuery;
  std::optional<std::chrono::steady_clock::duration> wakeArmed;  // when the timer goes off; none: disarmed
  std::string pointerDisplay;                                    // what displayUnderPointer answers
  int wakeArmings = 0;  // wakeIn calls, disarming too  // the point displayNearest was last asked for

 private:
  base::Error open(std::string target) {
    opened.push_back(target);
    auto it = openRefuses.find(target);
    if (it != openRefuses.end()) return base::Error::make("platform: " + it->second);
    return {};
  }
  std::thread::id main_;
  std::function<void()> displaysChanged_, powerResume_, clockChanged_, sessionBack_, quitting_, wake_;
};

}  // namespace support

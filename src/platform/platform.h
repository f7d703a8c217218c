// What the application needs from the windowing platform. The Win32
// implementation (win32/) is the product; tests drive a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/result.h"
#include "ui/toolkit/context.h"

namespace platform {

// The application's package information; the lock and the launch-at-login
// entry are keyed by `identifier`.
struct Package {
  std::string name;
  std::string version;
  std::string identifier;
};

enum class ActivationPolicy { kRegular, kAccessory };

// Positions and sizes in device-independent pixels (96 per inch).
struct Bounds {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

struct Display {
  Bounds bounds;
  Bounds workArea;  // the display without the taskbar and docked bars
};

// One entry of the tray icon's menu: a label with its click handler, or a
// separator (no label).
struct MenuEntry {
  std::string label;
  std::function<void()> onClick;
  bool separator = false;
};

// The notification-area icon. Its events arrive on the main thread.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  // Attached, the menu is what popUpMenu shows; an empty list detaches it.
  virtual void setMenu(std::vector<MenuEntry> menu) = 0;
  // Shows the attached menu at the pointer and returns once it has closed
  // (after the chosen entry's handler ran).
  virtual base::Error popUpMenu() = 0;
  // The icon's place on screen; all zero when the platform cannot tell.
  virtual Bounds bounds() = 0;
  virtual void onClick(std::function<void()> handler) = 0;
  virtual void onRightClick(std::function<void()> handler) = 0;
  // The mouse wheel turned over the icon: whole notches, positive away from
  // the user. Only while a handler is set does the platform watch the wheel
  // there (and keep it from what lies under the icon); none stops that.
  virtual void onWheel(std::function<void(int notches)> handler) = 0;
  virtual void setTooltip(std::string tooltip) = 0;
};

// What shows behind a flyout's content: the system's acrylic backdrop, the
// blur-behind accent, or nothing (the window's own pixels only).
enum class Backdrop { kOpaque, kBlurBehind, kAcrylic };

constexpr std::string_view backdropName(Backdrop b) {
  switch (b) {
    case Backdrop::kAcrylic: return "acrylic";
    case Backdrop::kBlurBehind: return "blur-behind";
    case Backdrop::kOpaque: break;
  }
  return "opaque";
}

// How a flyout is made. Its content is a toolkit view built on every redraw.
struct FlyoutOptions {
  int width = 360;
  int height = 600;
  bool focusable = true;
  bool shadow = true;
  // Asks for a translucent backdrop where the system grants one; the
  // flyout's backdrop() tells which it got.
  bool translucent = false;
  // Rounds the window's corners by this radius (DIPs), at every size and DPI.
  int cornerRadius = 0;
  std::function<void(toolkit::Context&)> content;
};

// The window attached to the tray icon. It exists from createFlyout until it
// closes, whoever closes it (close(), or the platform when it loses
// activation); the closed handler runs after the window is gone, and the
// object may be released there.
class Flyout {
 public:
  virtual ~Flyout() = default;
  virtual void setTitle(std::string title) = 0;
  virtual void setSize(int width, int height) = 0;
  virtual void setPosition(int x, int y) = 0;
  virtual Bounds bounds() = 0;
  virtual bool visible() = 0;
  virtual void show() = 0;
  virtual void close() = 0;
  // Builds the content once without drawing it, text measured as it will be
  // drawn, so that the content can measure itself before the window shows.
  virtual void layOut() = 0;
  // Draws the content now into the hidden window, so that show() shows that
  // frame at once: text measured and rasterised, the frame kept. Nothing
  // once shown, or where a platform keeps no frame.
  virtual void prerender() {}
  // Asks for a redraw, which builds the content again.
  virtual void invalidate() = 0;
  // What shows behind the content, decided when the flyout was made (also on
  // a window kept from an earlier one) and again when a system setting it
  // depends on changes (transparency effects, high contrast, composition):
  // always opaque unless FlyoutOptions::translucent asked for more.
  virtual Backdrop backdrop() = 0;
  // Runs when backdrop() changed after the flyout was made.
  virtual void onBackdropChanged(std::function<void()> handler) = 0;
  virtual void onResized(std::function<void()> handler) = 0;
  virtual void onClosed(std::function<void()> handler) = 0;
};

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
  // A command start: hands `args` to the running instance's command handler
  // and waits for its answer. None: no instance runs, the caller acts itself
  // (nothing is locked). Error ("platform: ..."): an instance runs but did
  // not take the command or did not answer in time.
  virtual base::Result<std::optional<std::string>> sendCommand(const std::vector<std::string>& args) = 0;
  // Commands of later starts. `reply` takes the answer once, on the main
  // thread, at once or later; it reaches only the start that asked.
  // `id` names the command to onCommandAbandoned.
  using Reply = std::function<void(std::string answer)>;
  using CommandId = uint64_t;
  virtual void onCommand(std::function<void(CommandId id, std::vector<std::string> args, Reply reply)> handler) = 0;
  // The start that sent command `id` gave up before its answer (it ended, or
  // stopped waiting): on the main thread, at most once, never after `reply`
  // ran. The command is dropped; what it sent stays sent.
  virtual void onCommandAbandoned(std::function<void(CommandId id)> handler) = 0;
  // Without a handler the application quits when its last window closes.
  virtual void onAllWindowsClosed(std::function<void()> handler) = 0;

  // Runs `fn` on the main thread once the event loop is running.
  virtual void whenReady(std::function<void()> fn) = 0;

  // The main thread's one timer, for delayed work without a thread of its
  // own. `handler` runs on the main thread once per arming, while the loop
  // runs; arming again replaces the time, none disarms it. It may come late,
  // and early for a wait longer than the system's timers allow (it then comes
  // at their longest): the caller checks its own clock. Main thread only.
  virtual void onWake(std::function<void()> handler) = 0;
  virtual void wakeIn(std::optional<std::chrono::steady_clock::duration> in) = 0;

  // The event loop; returns when the application quits.
  virtual base::Error run() = 0;
  // Quits from the main thread.
  virtual void quit() = 0;
  // Queues a quit on the main thread; callable from any thread.
  virtual void postQuit() = 0;

  // Launch at login for the current user.
  virtual base::Error setOpenAtLogin(bool on) = 0;
  virtual bool openAtLogin() = 0;

  // Opens `uri` with the handler the system has for its scheme, as a click
  // on a link does (ms-settings:display: the Settings app's display page).
  // Error ("platform: ...") with the system's reason when none opened it.
  virtual base::Error openURI(std::string_view uri) = 0;
  // Starts `program`, found as the system finds what a user runs, with
  // `arguments`. Error ("platform: ...") with the system's reason.
  virtual base::Error startProgram(std::string_view program, std::string_view arguments) = 0;

  // ---- the tray shell's pieces (main thread) --------------------------------
  // `png`: the icon image as PNG bytes. Error ("platform: ...") when the
  // system refuses the icon.
  virtual base::Result<std::unique_ptr<TrayIcon>> createTrayIcon(std::string_view png, std::string tooltip) = 0;
  // A hidden flyout attached to `anchor`, placed against it by the platform
  // (on the work area of the display nearest the icon, away from the taskbar).
  virtual base::Result<std::shared_ptr<Flyout>> createFlyout(TrayIcon& anchor, FlyoutOptions options) = 0;
  // Makes ahead, in idle time, what a flyout made with these options costs
  // to make (its content aside), so that the next createFlyout with them
  // only has to show it. Nothing where there is nothing to gain.
  virtual void prepareFlyout(const FlyoutOptions& options) { (void)options; }
  // Whether a flyout made and prerendered while hidden shows faster than one
  // made at the click (its window and frame kept until shown).
  virtual bool drawsFlyoutsAhead() const { return false; }
  // Settles what the flyouts' drawing reads once per process, before any
  // background work may load the same system libraries. Nothing where there
  // is nothing to settle.
  virtual void settleGraphics() {}
  virtual Display primaryDisplay() = 0;
  virtual Display displayNearest(int x, int y) = 0;
  // The GDI device name (\\.\DISPLAYn) of the display under the mouse
  // pointer; empty when the system cannot tell.
  virtual std::string displayUnderPointer() { return {}; }
  virtual void onDisplaysChanged(std::function<void()> handler) = 0;
  // After sleep or hibernation, once per resume.
  virtual void onPowerResume(std::function<void()> handler) = 0;
  // The user's session is back on screen: unlocked, or its console
  // connected again (a remote session's end, fast user switching).
  virtual void onSessionBack(std::function<void()> handler) = 0;
  // The system's clock was set (by the user, a time sync, a time zone change).
  virtual void onClockChanged(std::function<void()> handler) = 0;
  // The application is about to end (quit, log-off, shut-down); runs once.
  virtual void onQuitting(std::function<void()> handler) = 0;
  // A global shortcut from an accelerator string (platform/accelerator.h);
  // `callback` runs on the main thread. Error: the text is malformed, this
  // process registered the combination already, or the system refused it
  // (its reason as the system says it).
  virtual base::Error registerShortcut(std::string_view accelerator, std::function<void()> callback) = 0;
  virtual void unregisterAllShortcuts() = 0;
};

}  // namespace platform

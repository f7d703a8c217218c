// The tray shell: what runs once the platform is ready. It owns the store,
// the panel record, the tray icon and its menu, and the flyout while it is
// shown; everything here runs on the main thread.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/panel/panel.h"
#include "app/shell/command.h"
#include "app/shell/timers.h"
#include "app/store/store.h"
#include "base/error.h"
#include "base/io.h"
#include "platform/platform.h"

namespace app {

// What the shell takes from outside besides the platform; members left empty
// take the system's own.
struct ShellEnv {
  StoreEnv store;                  // launch at login comes from the platform when left empty
  std::shared_ptr<Timers> timers;  // the usage ticker, the mode trial's countdown, the first-launch delay
};

inline constexpr int kFlyoutWidth = 360;
inline constexpr int kFallbackWorkHeight = 1040;  // of a 1080-line screen with its taskbar
inline constexpr auto kUsagePeriod = std::chrono::seconds(30);
inline constexpr auto kFirstOpenDelay = std::chrono::milliseconds(300);
// Commands of later starts carried out at the same time, at most.
inline constexpr size_t kMaxCommands = 8;
// Builds laid out before a flyout shows, at most, for its height to settle.
inline constexpr int kLayOutBuilds = 6;

// The 32 × 32 tray icon image as PNG: a light monitor outline with a stand.
std::string trayIcon();

// With VEXO_DEBUG_LAYOUT=1 the flyout writes where its labelled elements lay
// whenever that changes, so that tests outside the process can aim clicks:
// "layout <role> <x> <y> <width> <height> <label>" per element in whole DIPs
// (role: group, text, button, switch, slider, textinput, timeinput, select,
// spinner), then
// "layout end <x> <y> <width> <height> <settled|unsettled>": the window's
// bounds in DIPs when that layout was made, and whether it was final then
// (the panel had measured itself and the window had the height it asked
// for), so that a test compares and clicks against a settled window only.
struct LayoutFrame {
  platform::Bounds window;
  bool settled = false;
};
std::string layoutLines(std::span<const toolkit::AccessibleNode> nodes, const LayoutFrame& frame);

class Shell {
 public:
  // `err` takes the VEXO_DEBUG_GLASS line.
  Shell(platform::Application& platform, base::Writer& err, ShellEnv env = {});
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Sets up the store, panel, tray, handlers, timer and shortcuts; opens the
  // flyout 300 ms later on first launch or when `show` is set. Error
  // ("tray: ..."): the tray icon was refused, which ends the start.
  base::Error ready(bool show);
  // A second start's arguments and working directory, handed over to this
  // running instance: it opens the flyout and ignores them.
  void secondInstance(const std::vector<std::string>& args, const std::string& cwd);

  // A later start's value options: parsed again here (they come from
  // another process), carried out on the store like the panel's own changes,
  // and answered through `reply` (an encoded Answer). One that comes before
  // ready waits for it; those in progress at shut-down are answered then.
  void command(const std::vector<std::string>& args, platform::Application::Reply reply,
               platform::Application::CommandId id = 0);
  // Its start gave up: the command is dropped unanswered and sends nothing
  // more (what it sent stays sent).
  void abandon(platform::Application::CommandId id);

  void open();
  void close();
  void toggle();
  void resize(int height);
  void pointArrow();
  void registerShortcuts();
  // A brightness step from the tray (the wheel over the icon, a shortcut)
  // for the monitors `target` names, the shortcut target's unless told: the
  // icon's tooltip then shows the brightness reached.
  void stepBrightness(double delta, std::optional<ShortcutTarget> target = std::nullopt);

  // Null before ready.
  Store* store() { return store_.get(); }
  Panel* panel() { return panel_.get(); }

 private:
  // The content limit for the work area of the display by the icon; returns
  // that work area's height.
  int fitWorkArea();
  void trayMenu();
  // The Settings app's display page, else the classic control panel; the
  // error is the latter's.
  base::Error openDisplaySettings();
  void shutDown();
  // Starts the runs of the commands held until ready, then advances all.
  void advanceCommands();
  // The debug layout's end line for a frame made in `window`, judged by the
  // measurements of the build that followed it.
  LayoutFrame settledIn(const platform::Bounds& window) const;
  // Arms the countdown's next tick while a trial counts down, flyout open or
  // not (a screen left black shows no flyout), and nothing otherwise.
  void followCountdown();
  // Arms a wake for the earliest probe retry of a monitor without DDC/CI,
  // and none while no monitor waits for one.
  void followRetries();
  // Lets the tray icon watch the wheel while the setting asks for it.
  void followWheel();
  // The flyout the shell makes, `height` DIPs tall until laid out.
  platform::FlyoutOptions flyoutOptions(int height) const;
  // Builds the new flyout's content until its height holds and gives the
  // window that height, so that its first frame shown is final.
  void layOutBeforeShowing(platform::Flyout& flyout);
  // The flyout with the panel as its content, `height` DIPs tall until laid
  // out, hidden.
  base::Result<std::shared_ptr<platform::Flyout>> makeFlyout(int height);
  // What the next opening costs, made in idle time: where the platform
  // shows such a one faster, the next flyout itself, laid out and drawn
  // while hidden (opening then only shows it); else what the platform can
  // make ahead of it.
  void prepareNext();
  void prepareAhead();
  void makeAhead();
  void dropAhead();

  platform::Application& platform_;
  base::Writer& err_;
  ShellEnv env_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Panel> panel_;
  std::unique_ptr<platform::TrayIcon> tray_;
  std::vector<platform::MenuEntry> menu_;
  std::shared_ptr<platform::Flyout> flyout_;
  std::shared_ptr<platform::Flyout> ahead_;  // made ahead, hidden, nobody's yet
  bool aheadPosted_ = false;
  struct CommandInHand {
    platform::Application::CommandId id = 0;
    Command command;
    std::shared_ptr<platform::Application::Reply> reply;
    std::unique_ptr<CommandRun> run;  // null while held until ready
    bool over = false;                // answered or abandoned: goes at the next advance
  };
  std::vector<CommandInHand> commands_;  // held or in progress
  // A second start came before ready: the flyout opens once ready.
  bool openWhenReady_ = false;
  bool advancingCommands_ = false;
  int workHeight_ = 0;  // of the display by the icon, as fitWorkArea last read it
  // The tray menu's loop runs.
  bool inTrayMenu_ = false;
  bool watchingWheel_ = false;   // the icon has the wheel handler
  bool tooltipChanged_ = false;  // the icon's tooltip shows a brightness
  // Shut down: events that still arrive are ignored.
  bool down_ = false;
  Timers::Id countdownTick_ = 0;  // armed; 0 when none
  Timers::Id retryTick_ = 0;      // armed; 0 when none
  // Last: its callbacks reach what is above.
  std::shared_ptr<Timers> timers_;
};

}  // namespace app

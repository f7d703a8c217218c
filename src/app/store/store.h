// The single in-memory state of the application, changed only on the main
// thread (its operations, and its monitors' controls', check that in debug
// and test builds). The panel reads it on every frame and calls operations;
// background tasks (DDC/CI, LAN) work on copies and hand their results back
// with `post`. Every task goes by one stale-result scheme: it takes its
// owner's ticket when it starts (a monitor's control: Ticket; the LAN
// remote: LanTicket), and its result is applied only while the owner's one
// test (MonitorControl::live, lanLive) finds it live; otherwise it is
// dropped silently. A control moves its generation when it starts over, and
// its refresh generation at every write, so each monitor's results are
// judged by that monitor alone.
//
// Each attached monitor has a MonitorControl (monitor_control.h, `attached`,
// `shown()` the selected one's), which owns that monitor's state: channel
// and probe, controls, adjustments and their feedback, its input switch and
// its software dimming. It writes those fields itself; the store only makes
// and ends controls as monitors come and go.
//
// What the store keeps is what monitors share, each a struct in its own
// header held here as a member, and written by the store's operations:
//   lan_state.h          LanRemote (`lan`): the link, inputs, volume and chase
//   modes_state.h        DisplayModes (`modes`): modes and the keep prompt
//   schedule_state.h     ScheduleStarts (`schedule`): the day and night starts
//   screen_time_state.h  ScreenTime (`screenTime`): tracker and last week
// and, loose here: settings, the monitor listing and selection, the notice
// (notice.h: its text with a kind).
//
// The store's operations, by concern:
//   store.cpp      construction, posting, saving, detect, panelOpened
//   monitors.cpp   the controls as monitors come and go, selection, modes
//   ddc.cpp        every monitor at once: probing, refreshing, linked brightness
//   software.cpp   the settings' side of the dimming
//   lan.cpp        the LAN remote, and what it owns of the selected monitor
//   schedule.cpp   automatic day/night switching
//   usage.cpp      screen-time sampling
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/feedback.h"
#include "app/store/lan_state.h"
#include "app/store/modes_state.h"
#include "app/store/monitor_control.h"
#include "app/store/scenes.h"
#include "app/store/schedule_state.h"
#include "app/store/screen_time_state.h"
#include "app/store/settings.h"
#include "app/store/tasks.h"
#include "base/error.h"
#include "base/result.h"
#include "base/sequence_checker.h"
#include "display/ddc.h"
#include "display/gamma.h"
#include "display/modes.h"
#include "display/monitor.h"
#include "mitv/mitv.h"
#include "platform/platform.h"
#include "schedule/schedule.h"
#include "usage/usage.h"

namespace app {

// The panel's tabs, in tab order; the first is the default. Inside the
// program a tab is its Tab; its label is what the panel shows and what the
// settings file remembers.
enum class Tab { kOverview, kPicture, kModes, kActivity };
struct TabName {
  Tab tab;
  std::string_view label;
};
inline constexpr TabName kTabNames[] = {
    {Tab::kOverview, "概览"}, {Tab::kPicture, "画面"}, {Tab::kModes, "分辨率"}, {Tab::kActivity, "屏幕时间"}};
inline constexpr std::string_view labelOf(Tab tab) { return kTabNames[static_cast<size_t>(tab)].label; }

// What the LAN volume chase ends with.
struct ChaseResult {
  int reading = 0;     // the last good volume reading
  int64_t target = 0;  // the target the chase last looked at
  bool failed = false;
  bool stale = false;
};

// The chase itself: presses the volume keys until the device reports the
// target (or passes it). Holds no store state; its operations come in.
ChaseResult chaseVolumeSteps(int start, const std::function<int64_t()>& target, const std::function<bool()>& stale,
                             const std::function<base::Error(std::string_view key)>& press,
                             const std::function<base::Result<int>()>& read);

// The volume on show for a monitor, from one place: the LAN link's while it
// owns it, else the monitor's own over DDC/CI.
struct VolumeOnShow {
  bool available = false;
  double percent = 0;
  int maximum = 0;  // of the device's units; 100 over the LAN
  bool overLAN = false;
};

// The lock in the data folder that every process reading or saving its
// settings and usage files holds meanwhile (users and logon sessions
// sharing a portable folder included).
inline constexpr std::string_view kDataLockName = "data.lock";

// What the store needs from outside besides the main-thread dispatch. Every
// member left empty takes the system's own.
struct StoreEnv {
  std::function<schedule::Moment()> now;  // the store's clock: the schedule's wall time
  usage::Clock usageClock;                // the screen-time tracker's local clock
  std::function<bool()> openAtLogin;      // the platform's launch-at-login state
  std::function<base::Error(bool)> setOpenAtLogin;
  std::optional<std::string> dataDir;  // settings.json and usage.json
  base::DataFile::Steps dataFiles;     // how those are read and set aside
  // Saves hold kDataLockName in the data folder (dataFiles.folderLock, unless
  // given); unset: in portable mode only, where users and logon sessions may
  // share the folder.
  std::optional<bool> lockDataDir;
  ChannelOpener openDDC;                                     // Monitor::openDDC
  std::function<std::vector<display::Monitor>()> enumerate;  // display::all
  Tasks background;                                          // where background tasks run
  // The countdowns' clock: never stepped, so a clock set back (a time sync
  // after resume) does not stretch them.
  std::function<std::chrono::steady_clock::time_point()> steady;
  // The GDI name of the display under the mouse pointer; empty when not known.
  std::function<std::string()> displayUnderPointer;
  // Whether a display is dimmed when its own ramp cannot be recorded: the
  // tray instance puts every ramp back itself, a command run alone does not.
  display::UnrecordedDimming unrecordedDimming = display::UnrecordedDimming::kAllowed;
};

struct Store {
  // ---- state (read by the panel, main thread only) ------------------------
  Settings prefs;
  std::function<void()> redraw;
  // Sets a display's ramp for every monitor's dimming; empty: no dimming.
  std::function<base::Error(const display::Monitor& monitor, double brightness, double warmth)> setGamma;
  // Where the displays' own ramps are recorded while dimmed (gamma.json).
  std::shared_ptr<display::GammaRecords> gammaRecords;
  // Keeps a display's dimming against other programs; empty: not kept.
  std::function<display::RampKept(const display::Monitor& monitor, double brightness, double warmth, bool giveUp)>
      keepGamma;
  // Each monitor's outside resets and pause, by identity, across its controls.
  std::map<std::string, std::shared_ptr<DimmingWatch>> dimmingWatches;
  std::vector<display::Monitor> monitors;
  uint64_t generation = 0;  // moves whenever the selection is installed again
  bool advanced = false;
  display::Monitor monitor;  // the selected one, which the panel shows
  bool launchAtLogin = false;
  Notice notice;
  bool dirty = false;
  bool toldSettingsHeld = false;    // the notice that settings.json cannot be read yet was shown
  bool scheduleAfterProbe = false;  // resumed: the schedule's check waits for the selected monitor's probe
  // One control per monitor in the listing, by identity.
  std::map<std::string, std::shared_ptr<MonitorControl>> attached;
  // Whether each monitor was in HDR at its last listing: a detection makes
  // the controls afresh, and HDR coming or going between listings still counts.
  std::map<std::string, bool> listedHDR;
  std::function<schedule::Moment()> now;
  // Called whenever the trial's countdown starts, stops or pauses (its
  // monitor away), so that it is ticked only while it runs (keepTickIn).
  std::function<void()> countdownChanged;
  // Called whenever a monitor's probe retry is set or taken away, so that
  // the retries are woken for only when one is due (retryTickIn).
  std::function<void()> retriesChanged;
  // The monitors whose DDC/CI answered since the start, by identity: a
  // re-detect makes their controls anew, and they are reconnecting then.
  std::set<std::string> answeredDDC;

  // ---- the parts, one a concern (main thread only, but for `lan`'s atomics)
  // The LAN remote; its two atomics are all of the store that running
  // background tasks may read.
  LanRemote lan;
  DisplayModes modes;       // the selected monitor's, and a switched mode on trial
  ScheduleStarts schedule;  // the day and night starts of the automatic switching
  ScreenTime screenTime;    // the tracker and the last week it holds

  // ---- core -----------------------------------------------------------------
  // Runs `fn` on the main thread, then `redraw`. From another thread it waits
  // until the main thread has run it; it returns false at once, without
  // running it, when the main loop no longer accepts work or the tasks'
  // hand-over has been shut (stopTasks).
  bool post(std::function<void()> fn) const;
  // The end of the background tasks, once the main loop takes no more work
  // (Tasks::stop): from here on `post` hands nothing over. False when a task
  // outlived the wait: it may still touch the store, which must then stay.
  bool stopTasks() const;
  void save();
  void shutdown();
  void detect();
  void panelOpened();
  bool detectingAny() const;
  static double clamp(double value, double low, double high) { return clampValue(value, low, high); }
  // The selected monitor's control; a blank one while no monitor is listed.
  MonitorControl& shown();
  const MonitorControl& shown() const;
  // The control of the monitor with that identity; null when it is not listed.
  MonitorControl* controlOf(std::string_view identity);
  // Of any monitor.
  bool adjustmentsPending() const;

  // ---- every monitor's controls (ddc.cpp) -------------------------------------
  // Every listed monitor not probed yet.
  void probeUnprobed();
  // Every monitor with a channel reads its basic controls again; every one
  // whose probe failed tries again.
  void refreshAll();
  // Probes again every monitor whose retry is due.
  void retryProbes();
  // When the next retry is due; none while no monitor waits for one.
  std::optional<std::chrono::steady_clock::duration> retryTickIn() const;
  // A brightness the user moved on that monitor (its backlight, or its
  // software dimming without one); with the link on, every other monitor
  // with either moves to the same percentage.
  void moveBrightness(MonitorControl& control, double percent);
  // A step of `delta` percent on that monitor (a wheel notch, a shortcut),
  // moved as moveBrightness does; a backlight moves by at least one of its
  // device units.
  void stepBrightness(MonitorControl& control, double delta);
  // The shortcuts' step. With the link on, every monitor's brightness,
  // following the selected one (or the first with a brightness when it has
  // none); else the backlight of the monitors the shortcut target names:
  // the selected one, the one under the pointer, or each one by its own.
  // Returns the brightness the one followed (else the selected one, else
  // the first moved) now has; none when no monitor had one to move.
  std::optional<double> adjustBrightness(double delta);
  // The same step for the monitors `target` names, whatever the setting
  // (the wheel over the tray icon moves the selected one).
  std::optional<double> adjustBrightness(double delta, ShortcutTarget target);
  // Where a monitor's linked brightness stands from the others'.
  double offsetOf(const MonitorControl& control) const;
  void setOffset(const MonitorControl& control, double offset);

  // ---- monitor selection and modes (monitors.cpp) -------------------
  void refreshDisplay();
  void updateDisplays(std::vector<display::Monitor> list);
  // One control per listed monitor: new ones start blank but for the
  // software dimming remembered for them, gone ones end.
  void syncStates();
  // Looks for the built-in panels' backlights of the listing in the
  // background; each control takes its own.
  void findBacklights();
  // Every monitor's control ends, its channel closing in the background (a
  // re-detect, the end).
  void dropStates();
  // Notes whether the trial's monitor is in `monitors`; true when it is back
  // and its countdown ran out while it was missing.
  bool followTrial();
  void chooseMonitor();
  void activateMonitor(const std::string& identity, bool byUser);
  void selectMonitor(const std::string& identity);
  void installMonitor(const display::Monitor& next);
  void resetMonitorState();
  void displaysChanged();
  // Switches on trial: the mode is not stored until keepMode.
  void applyMode(const display::Mode& mode);
  void keepMode();
  // Back to the mode before the trial, not stored either.
  void revertMode();
  // The countdown on the store's steady clock; reverts once it has run out.
  // True while a prompt is up or has just ended, so the panel needs drawing.
  bool tickKeepPrompt();
  // Whole seconds left, rounded up; 0 once run out.
  int64_t keepSecondsLeft() const;
  // When tickKeepPrompt next has something to do: the seconds shown drop, or
  // the time is up. None while nothing counts down (no trial, its monitor
  // away, or its revert failed).
  std::optional<std::chrono::steady_clock::duration> keepTickIn() const;

  // ---- the settings' side of the dimming (software.cpp) ---------------
  // Writes a monitor's dimming into the settings, under its identity.
  void rememberSoftware(const display::Monitor& monitor, const SoftwareSettings& software);
  // What the settings hold for that identity, clamped; neutral when nothing.
  SoftwareSettings rememberedSoftware(const std::string& identity) const;
  // Every dimmed display's ramp read once, and its dimming loaded again
  // where another program changed it: at every display change, resume,
  // session unlock, flyout opening and tick.
  void keepDimming(RampCheck why);

  // ---- LAN remote (lan.cpp) ------------------------------------------
  // The remote is the selected monitor's: while connected it owns that
  // monitor's inputs, and its volume once the link has read one.
  void connect();
  void applyLANConnection(std::shared_ptr<const mitv::Link> next, std::vector<mitv::Source> sources, int reading,
                          base::Error volumeErr);
  void networkChanged();
  // What a LAN task started from, and the one test its result passes.
  LanTicket lanTicket() const;
  bool lanLive(const LanTicket& ticket) const;
  bool lanOwnsInputs(const MonitorControl& control) const;
  bool lanOwnsVolume(const MonitorControl& control) const;
  // A monitor's inputs, input, switch and volume as the panel shows them.
  const std::vector<mitv::Source>& sourcesOf(const MonitorControl& control) const;
  int64_t inputOf(const MonitorControl& control) const;
  const InputSwitch& inputSwitchOf(const MonitorControl& control) const;
  std::string inputChannelOf(const MonitorControl& control) const;
  VolumeOnShow volumeOf(const MonitorControl& control) const;
  // Its feedback and retry, the LAN volume's where the link owns it.
  FeedbackView feedbackOf(const MonitorControl& control, uint8_t code) const;
  void retry(MonitorControl& control, uint8_t code);
  // Sends the switch over whatever owns the monitor's inputs and follows it
  // to its result (inputSwitchOf).
  void selectInput(MonitorControl& control, int64_t id, const std::string& name);
  void setVolume(MonitorControl& control, double percent);
  void chaseVolume();
  void readVolume();
  void finishVolumeRead(const LanTicket& from, uint64_t capturedRevision, const std::shared_ptr<const mitv::Link>& link,
                        base::Result<int> reading);
  void finishLANAdjustment(int deviceVolume, bool failed);

  // ---- automatic switching (schedule.cpp) ---------------------------
  void autoCheck();
  // After sleep: the displays detected again, and the scene due now applied
  // as soon as the selected monitor has answered (or failed) its probe, not
  // at the next tick.
  void resumed();
  // The system's clock was set: the scene due now, at once.
  void clockChanged();
  void scheduleProbed(const MonitorControl& control);
  void autoChanged();
  schedule::Times autoTimes() const;
  std::string autoStatus() const;

  // ---- screen time (usage.cpp) ----------------------------------------
  void recordUsage();

  // ---- shell and panel frame ------------------------------------------------
  void toggleLaunchAtLogin();
  // The tab the settings name; the first for a word that names none.
  Tab currentTab() const;
  // Shows that tab from now on, and remembers it.
  void showTab(Tab tab);
  void sleepDisplay();

  // ---- what the store reaches the outside through -------------------------
  platform::Dispatcher& dispatch;
  StoreEnv env;
  // The thread that built the store; every operation but `post` checks that
  // it runs there (debug and test builds).
  base::SequenceChecker sequenceChecker{"store"};
  std::shared_ptr<MonitorControl> blank;  // what shown() gives while no monitor is listed

  Store(platform::Dispatcher& dispatch, StoreEnv env);
  // A control for that monitor, reaching the rest through this store.
  std::shared_ptr<MonitorControl> makeControl(const display::Monitor& monitor, SoftwareSettings software);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

// Builds the store: settings, screen-time tracker, launch-at-login state,
// day and night starts, the selected monitor (whose DDC/CI probe starts in
// the background), the gamma function and the last week of screen time.
std::unique_ptr<Store> makeStore(platform::Dispatcher& dispatch, StoreEnv env = {});

}  // namespace app

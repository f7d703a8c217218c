// The single in-memory state of the application, changed only on the main
// thread (its operations check that in debug and test builds). The panel
// reads its fields on every frame and calls its operations; background tasks
// (DDC/CI, LAN) work on copies and hand their results back with `post`, where
// each result is first checked against the generation counters and dropped
// silently when stale.
//
// The state is split by concern into parts, each a struct of fields in its
// own header, held here as a member:
//   monitor_state.h      MonitorState, one per attached monitor (`states`,
//                        `shown()` the selected one's): DDC/CI channel,
//                        controls, feedback, software dimming
//   lan_state.h          LanRemote (`lan`): the link, inputs, volume and chase
//   modes_state.h        DisplayModes (`modes`): modes and the keep prompt
//   schedule_state.h     ScheduleStarts (`schedule`): the day and night starts
//   screen_time_state.h  ScreenTime (`screenTime`): tracker and last week
// What is left loose here is the store's own: settings, the monitor listing
// and selection, the generation counters, the notice.
//
// The operations stay the store's, split by concern:
//   store.cpp      construction, posting, saving, detect, panelOpened
//   monitors.cpp   monitor selection and display modes
//   feedback.cpp   adjustment feedback (the `Adjustment` records)
//   ddc.cpp        hardware controls over DDC/CI
//   software.cpp   software dimming and scenes
//   lan.cpp        the LAN remote: connection, inputs, volume
//   schedule.cpp   automatic day/night switching
//   usage.cpp      screen-time sampling
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/feedback.h"
#include "app/store/lan_state.h"
#include "app/store/modes_state.h"
#include "app/store/monitor_state.h"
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

// The result of one DDC/CI read pass, carried to the main thread.
struct DDCReading {
  std::map<uint8_t, std::pair<int, int>> values;  // code → (current, maximum) of what answered
  std::vector<mitv::Source> inputs;               // from the capabilities string; empty on a refresh
  bool refreshed = false;                         // a refresh, not a full probe
  std::string openError;                          // why the channel did not open (a probe only)
};

struct PictureControl {
  uint8_t code;
  std::string_view name;
};
inline constexpr PictureControl kPictureControls[] = {
    {0x12, "对比度"}, {0x87, "锐度"}, {0x16, "红色增益"}, {0x18, "绿色增益"}, {0x1A, "蓝色增益"},
};

// VCP codes the store names.
inline constexpr uint8_t kBrightness = 0x10;
inline constexpr uint8_t kContrast = 0x12;
inline constexpr uint8_t kVolume = 0x62;
inline constexpr uint8_t kInput = 0x60;
// Read on every pass, in this order.
inline constexpr uint8_t kBasicCodes[] = {kBrightness, kContrast, kVolume, kInput};

// A fixed brightness and warmth preset.
struct Scene {
  std::string_view name;
  std::string_view icon;
  double brightness;  // percent
  double warmth;      // percent
};
inline constexpr Scene kScenePresets[] = {
    {"日间", "sun", 80, 0},
    {"阅读", "book", 55, 25},
    {"观影", "film", 100, 5},
    {"夜间", "moon", 30, 55},
};

// The panel's tabs by label, which is also what the settings remember; the
// table is in tab order and its first entry is the default.
inline constexpr std::string_view kTabOverview = "概览";
inline constexpr std::string_view kTabPicture = "画面";
inline constexpr std::string_view kTabModes = "分辨率";
inline constexpr std::string_view kTabActivity = "屏幕时间";
inline constexpr std::string_view kTabLabels[] = {kTabOverview, kTabPicture, kTabModes, kTabActivity};

// The latest software dimming change sent to the system, on any monitor,
// and its answer: a command reads its result right after its own change,
// the panel the notice.
struct GammaChange {
  uint64_t revision = 0;  // bumped by every change sent
  base::Error error;      // the latest one's; success when the system took it as asked
};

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

// Opens a monitor's DDC/CI channel; blocking, called on background tasks.
using ChannelOpener = std::function<base::Result<std::shared_ptr<display::DDC>>(const display::Monitor&)>;

// What the store needs from outside besides the main-thread dispatch. Every
// member left empty takes the system's own.
struct StoreEnv {
  std::function<schedule::Moment()> now;  // the store's clock: the schedule's wall time
  usage::Clock usageClock;                // the screen-time tracker's local clock
  std::function<bool()> openAtLogin;      // the platform's launch-at-login state
  std::function<base::Error(bool)> setOpenAtLogin;
  std::optional<std::string> dataDir;                        // settings.json and usage.json
  base::DataFile::Steps dataFiles;                           // how those are read and set aside
  ChannelOpener openDDC;                                     // Monitor::openDDC
  std::function<std::vector<display::Monitor>()> enumerate;  // display::all
  Tasks background;                                          // where background tasks run
  // The countdowns' clock: never stepped, so a clock set back (a time sync
  // after resume) does not stretch them.
  std::function<std::chrono::steady_clock::time_point()> steady;
  // Whether a display is dimmed when its own ramp cannot be recorded: the
  // tray instance puts every ramp back itself, a command run alone does not.
  display::UnrecordedDimming unrecordedDimming = display::UnrecordedDimming::kAllowed;
};

struct Store {
  // ---- state (read by the panel, main thread only) ------------------------
  Settings prefs;
  std::function<void()> redraw;
  std::function<base::Error(const display::Monitor& monitor, double brightness, double warmth)> setGamma;
  // Where the displays' own ramps are recorded while dimmed (gamma.json).
  std::shared_ptr<display::GammaRecords> gammaRecords;
  GammaChange gammaChange;
  std::vector<display::Monitor> monitors;
  uint64_t generation = 0;
  bool advanced = false;
  uint64_t refreshGeneration = 0;
  display::Monitor monitor;
  bool launchAtLogin = false;
  std::string notice;
  bool dirty = false;
  bool toldSettingsHeld = false;  // the notice that settings.json cannot be read yet was shown
  // One state per monitor in the listing, by identity; `monitor` is the
  // selected one, which the panel shows.
  std::map<std::string, MonitorState> states;
  uint64_t stateGeneration = 0;  // the last ticket number a state was given
  std::function<schedule::Moment()> now;
  // Called whenever the trial's countdown starts, stops or pauses (its
  // monitor away), so that it is ticked only while it runs (keepTickIn).
  std::function<void()> countdownChanged;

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
  // The stale-result test: the state a background task started from is
  // still the state now.
  bool matches(uint64_t capturedGeneration, std::string_view identity) const;
  void save();
  void shutdown();
  void detect();
  void panelOpened();
  bool detectingAny() const;
  static double clamp(double value, double low, double high);
  // The selected monitor's state; a blank one while no monitor is listed.
  MonitorState& shown();
  const MonitorState& shown() const;
  // The state of the monitor with that identity; null when it is not listed.
  MonitorState* stateOf(std::string_view identity);
  Ticket ticketOf(const MonitorState& st) const;
  // The one test a background task's result passes before it touches a
  // monitor's state: the state it started from is still there, not reset
  // nor replaced by a monitor that came back. Null when it is stale.
  MonitorState* stateFor(const Ticket& ticket);
  // Starts a monitor's state over: its channel closes in the background,
  // and tasks holding its old ticket find nothing.
  void resetState(MonitorState& st);
  // Cancels its adjustments and closes its channel in the background.
  void endState(MonitorState& st);

  // ---- adjustment feedback (feedback.cpp) -----------------------------------
  // Each monitor's records are its own; the panel's are the selected one's.
  Adjustment& adjustmentFor(MonitorState& st, uint8_t code);  // the record, created when absent
  uint64_t beginAdjustment(MonitorState& st, uint8_t code, int target, int maximum);
  void writeAdjustment(MonitorState& st, uint8_t code, int target, int maximum);
  // The state a write's result is for, while that write is still its code's
  // latest on the same channel and state; null when the result is stale.
  MonitorState* latestWrite(const Ticket& ticket, const std::shared_ptr<display::DDC>& channel, uint8_t code,
                            uint64_t revision);
  void finishAdjustmentRead(MonitorState& st, uint8_t code, int value, int maximum, bool ok);
  void failAdjustment(MonitorState& st, uint8_t code);
  void observeActual(MonitorState& st, uint8_t code, int value, int maximum);
  void rememberActual(MonitorState& st, uint8_t code, int maximum, double percent);
  void retryControl(uint8_t code);
  void retryControl(MonitorState& st, uint8_t code);
  void finishLANAdjustment(int deviceVolume, bool failed);
  void discardAdjustment(MonitorState& st, uint8_t code);
  void discardAdjustments(MonitorState& st);
  // Of any monitor, or of that one.
  bool adjustmentsPending() const;
  bool adjustmentsPending(const MonitorState& st) const;
  FeedbackView controlFeedback(uint8_t code) const;
  FeedbackView controlFeedback(const MonitorState& st, uint8_t code) const;
  // Puts a device value on show: brightness or volume as percent, or the
  // value and maximum of the picture controls with that code.
  void showActual(MonitorState& st, uint8_t code, int value, int maximum);

  // ---- hardware controls over DDC/CI (ddc.cpp) ----------------------
  // Probes the selected monitor, or the one with that identity.
  void probeDDC();
  void probeDDC(const std::string& identity);
  // Every listed monitor not probed yet.
  void probeUnprobed();
  // A read pass; blocking, on a background task.
  static DDCReading readDDC(display::DDC& channel, bool full);
  void finishProbe(std::shared_ptr<display::DDC> channel, const Ticket& ticket, DDCReading reading);
  // Refreshes every monitor with a channel, or that one.
  void refreshDDC();
  void refreshDDC(MonitorState& st);
  void finishRefresh(const std::shared_ptr<display::DDC>& channel, const Ticket& ticket, uint64_t capturedRefresh,
                     DDCReading reading);
  void applyDDC(MonitorState& st, const DDCReading& reading);
  void applyDDCValues(MonitorState& st, const DDCReading& reading);
  // On the selected monitor, or on that one.
  void setBrightness(double percent);
  void setBrightness(MonitorState& st, double percent);
  void setDDC(uint8_t code, double percent);
  void setDDC(MonitorState& st, uint8_t code, double percent);
  void setControl(size_t index);
  void setControl(MonitorState& st, size_t index);
  // Its DDC/CI brightness or its software dimming is on.
  bool hasAnyBrightness(const MonitorState& st) const;
  // A brightness the user moved on that monitor (its backlight, or its
  // software dimming without one); with the link on, every other monitor
  // with either moves to the same percentage.
  void moveBrightness(MonitorState& st, double percent);
  // The shortcuts' step: the selected monitor's backlight, or with the link
  // on every monitor's brightness, following the selected one (or the first
  // with a brightness when it has none).
  void adjustBrightness(double delta);
  // The backlight where there is one, else the software brightness.
  double effectiveBrightness() const;
  double effectiveBrightness(const MonitorState& st) const;
  // Closes a channel on a background task, never here.
  void closeChannel(std::shared_ptr<display::DDC> channel) const;

  // ---- monitor selection and modes (monitors.cpp) -------------------
  void refreshDisplay();
  void updateDisplays(std::vector<display::Monitor> list);
  // One state per listed monitor: new ones get a blank state but for the
  // software dimming remembered for them, gone ones lose theirs.
  void syncStates();
  // Every monitor's state goes, its channel closing in the background (a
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

  // ---- software dimming and scenes (software.cpp) -------------------
  // Each monitor's own (MonitorState::software); the overloads without a
  // state act on the selected monitor.
  void setSoftBrightness(double percent);
  void setSoftBrightness(MonitorState& st, double percent);
  void setWarmth(MonitorState& st, double percent);
  void apply(const Scene& preset);
  void apply(MonitorState& st, const Scene& preset);
  // Sends the state's values to its display, while its dimming is on.
  void applyGamma();
  void applyGamma(MonitorState& st);
  // After the switch wrote `enabled`: off puts that display's ramp back.
  void softwareChanged();
  void softwareChanged(MonitorState& st);
  void resetSoftware();
  void resetSoftware(MonitorState& st);
  bool isActive(const Scene& preset) const;
  bool isActive(const MonitorState& st, const Scene& preset) const;
  // Writes the state's values into the settings, under its identity.
  void rememberSoftware(const MonitorState& st);
  // What the settings hold for that identity, clamped; neutral when nothing.
  SoftwareSettings rememberedSoftware(const std::string& identity) const;

  // ---- LAN remote (lan.cpp) ------------------------------------------
  void connect();
  void applyLANConnection(std::shared_ptr<const mitv::Link> next, std::vector<mitv::Source> sources, int reading,
                          base::Error volumeErr);
  void networkChanged();
  // Sends the switch and follows it to its result (inputSwitch).
  void selectInput(int64_t id, const std::string& name);
  // Of that monitor over DDC/CI, when it is not the selected one.
  void selectInput(MonitorState& st, int64_t id, const std::string& name);
  // The DDC/CI write of a switch, followed to its result.
  void switchInput(MonitorState& st, int64_t id);
  void finishInputSwitch(uint64_t revision, const base::Error& err, const std::string& failureNotice);
  const std::vector<mitv::Source>& sources() const;
  void setVolume(double percent);
  // That monitor's over DDC/CI when it is not the selected one.
  void setVolume(MonitorState& st, double percent);
  int volumeMaximum() const;
  void chaseVolume();
  void readVolume();
  void finishVolumeRead(uint64_t capturedGeneration, const std::string& identity, uint64_t capturedNetwork,
                        uint64_t capturedRevision, const std::shared_ptr<const mitv::Link>& from,
                        base::Result<int> reading);
  std::string inputChannel() const;

  // ---- automatic switching (schedule.cpp) ---------------------------
  void autoCheck();
  void autoChanged();
  schedule::Times autoTimes() const;
  std::string autoStatus() const;

  // ---- screen time (usage.cpp) ----------------------------------------
  void recordUsage();

  // ---- shell and panel frame ------------------------------------------------
  void toggleLaunchAtLogin();
  std::string currentTab() const;
  void sleepDisplay();

  // ---- what the store reaches the outside through -------------------------
  platform::Dispatcher& dispatch;
  StoreEnv env;
  // The thread that built the store; every operation but `post` checks that
  // it runs there (debug and test builds).
  base::SequenceChecker sequenceChecker{"store"};
  MonitorState blank;  // what shown() gives while no monitor is listed

  Store(platform::Dispatcher& dispatch, StoreEnv env);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

// Builds the store: settings, screen-time tracker, launch-at-login state,
// day and night starts, the selected monitor (whose DDC/CI probe starts in
// the background), the gamma function and the last week of screen time.
std::unique_ptr<Store> makeStore(platform::Dispatcher& dispatch, StoreEnv env = {});

}  // namespace app

// One attached monitor's control: its DDC/CI channel and probe, what the
// last probe or refresh read over it, its adjustments with their feedback,
// its own input switch and its software dimming with warmth. The store keeps
// one per monitor in the listing, keyed by its identity (the same one the
// settings use).
//
// Views read its public fields; only its operations change them (tests
// arrange a state in place). It issues its own tickets, and reaches the rest
// of the program only through ControlEnv: a background task, the hand-back to
// the main thread, the channel opener, the gamma ramp, the notice and the
// settings. Every operation runs on the main thread.
//
// Its operations live by concern: monitor_control.cpp (tickets, probe,
// refresh, hardware values, input switch), feedback.cpp (the adjustment
// records) and software.cpp (dimming and scenes).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/feedback.h"
#include "app/store/notice.h"
#include "app/store/scenes.h"
#include "app/store/settings.h"
#include "base/error.h"
#include "base/result.h"
#include "base/sequence_checker.h"
#include "base/sync.h"
#include "display/backlight.h"
#include "display/ddc.h"
#include "display/gamma.h"
#include "display/monitor.h"
#include "mitv/mitv.h"

namespace app {

// VCP codes the store names.
inline constexpr uint8_t kBrightness = 0x10;
inline constexpr uint8_t kContrast = 0x12;
inline constexpr uint8_t kVolume = 0x62;
inline constexpr uint8_t kInput = 0x60;
// Read on every pass, in this order.
inline constexpr uint8_t kBasicCodes[] = {kBrightness, kContrast, kVolume, kInput};

// How long a monitor without a channel waits before each probe again, by the
// number of probes failed in a row; the last one repeats for as long as it
// stays attached. A monitor still waking answers within the first ones.
inline constexpr std::chrono::seconds kProbeRetryDelays[] = {std::chrono::seconds(1),  std::chrono::seconds(2),
                                                             std::chrono::seconds(5),  std::chrono::seconds(10),
                                                             std::chrono::seconds(30), std::chrono::seconds(60)};
// While that many probes in a row have failed, a monitor that answered
// before is said to be reconnecting; after them, the no-DDC/CI hint.
inline constexpr int kQuickProbeRetries = 5;
// Why a display in HDR is not dimmed; also a command's refusal.
inline constexpr std::string_view kHDRNoDimming = "HDR 已开启，软件调光不可用";

struct PictureControl {
  uint8_t code;
  std::string_view name;
};
inline constexpr PictureControl kPictureControls[] = {
    {0x12, "对比度"}, {0x87, "锐度"}, {0x16, "红色增益"}, {0x18, "绿色增益"}, {0x1A, "蓝色增益"},
};

// One picture control shown on the picture tab.
struct Control {
  uint8_t code = 0;
  std::string name;
  double value = 0;  // device units, 0 to max
  int max = 0;
};

// The result of one DDC/CI read pass, carried to the main thread.
struct DDCReading {
  std::map<uint8_t, std::pair<int, int>> values;  // code → (current, maximum) of what answered
  std::vector<mitv::Source> inputs;               // from the capabilities string; empty on a refresh
  bool refreshed = false;                         // a refresh, not a full probe
  std::string openError;                          // why the channel did not open (a probe only)
};

// The latest input switch on its way to the monitor, and what came of it: a
// command waits for its result.
struct InputSwitch {
  uint64_t revision = 0;  // bumped by every switch sent
  bool pending = false;   // sent, no result yet
  std::string error;      // why the latest switch failed; empty when it went through
};

// The latest software dimming change sent to the system and its answer: a
// command reads its result right after its own change, the panel the notice.
struct GammaChange {
  uint64_t revision = 0;  // bumped by every change sent
  base::Error error;      // the latest one's; success when the system took it as asked
};

// Where a check of a dimmed display's ramp comes from. The system's own
// events reload ramps by themselves (a mode change, the secure desktop, a
// resume); only a reset found at a routine check (the tick, the flyout
// opening) is another program's.
enum class RampCheck { kSystemEvent, kRoutine };
// Three resets by other programs within a minute: dimming that display
// stops there. A second's slack lets three ticks in a row count.
inline constexpr int kResetsToPause = 3;
inline constexpr std::chrono::steady_clock::duration kResetWindow = std::chrono::seconds(61);

// The outside resets of one monitor's dimming, kept by the store for its
// identity across its controls (a re-detect makes new ones).
struct DimmingWatch {
  std::vector<std::chrono::steady_clock::time_point> resets;  // the latest, within kResetWindow
  // Given up to another program: the switch shows off, the settings keep it on.
  bool paused = false;
};

// Opens a monitor's DDC/CI channel; blocking, called on background tasks.
using ChannelOpener = std::function<base::Result<std::shared_ptr<display::DDC>>(const display::Monitor&)>;

// What a control reaches outside itself; the store fills it in.
class MonitorControl;

struct ControlEnv {
  // Runs the task on a background thread; false when it was not started.
  std::function<bool(std::function<void()>)> start;
  // From a background task: runs `fn` on the main thread and waits for it;
  // false, without running it, once the main loop takes no more work.
  std::function<bool(std::function<void()>)> post;
  base::CancelSignal stopping;  // fires when the background tasks are told to end
  ChannelOpener openDDC;
  // Whether software dimming is available, and setting a display's ramp.
  std::function<bool()> canDim;
  std::function<base::Error(const display::Monitor&, double brightness, double warmth)> setGamma;
  // Keeps the dimming last loaded on a display (display::keepGamma).
  std::function<display::RampKept(const display::Monitor&, double brightness, double warmth, bool giveUp)> keepGamma;
  std::function<void(NoticeKind, std::string)> notify;  // the panel's notice
  std::function<void(NoticeKind)> withdraw;             // clears the notice while it is of that kind
  std::function<void(const display::Monitor&, const SoftwareSettings&)> remember;  // into the settings
  std::function<void(const MonitorControl&)> probed;  // a probe finished, whatever it found
  // The clock of the probe retries and of the dimming's resets: never stepped.
  std::function<std::chrono::steady_clock::time_point()> steady;
  std::function<void()> retryChanged;  // a probe retry was set or taken away
};

class MonitorControl;

// What a background task started from: the control and the number it had
// then. Its result applies only while MonitorControl::live finds it.
struct Ticket {
  std::weak_ptr<MonitorControl> control;
  uint64_t generation = 0;
};

class MonitorControl : public std::enable_shared_from_this<MonitorControl> {
 public:
  // ---- state (views read it; the operations below change it) -------------
  display::Monitor monitor;
  bool probed = false;  // a probe finished since the last start-over
  std::shared_ptr<display::DDC> ddc;
  bool probingDDC = false;
  std::string ddcError;  // why the last probe found no channel; empty when one is open
  // DDC/CI answered this monitor since the program started (also before a
  // re-detect): a channel that fails now is lost, not absent.
  bool answered = false;
  int failedProbes = 0;  // in a row, since the channel last opened
  // When the monitor is probed again by itself; none while it has a channel
  // or a probe runs.
  std::optional<std::chrono::steady_clock::time_point> retryAt;
  double brightness = 0;
  bool hasBrightness = false;
  // The built-in panel's own backlight, found once per enumeration; what
  // drives its brightness while DDC/CI gives none.
  display::Backlight backlight;
  bool backlit = false;           // the brightness on show is the backlight's
  bool backlightLost = false;     // its last read failed: found again at the next refresh
  bool findingBacklight = false;  // an enumeration's search is on its way
  std::vector<mitv::Source> ddcInputs;
  bool ddcVolume = false;
  double volume = 0;  // percent, as read over DDC/CI
  int64_t input = 0;  // as read over DDC/CI, or the latest switch's unless the monitor refused it
  std::vector<Control> controls;
  std::map<uint8_t, int> maxima;  // empty stands for absent
  std::map<uint8_t, Adjustment> feedback;
  InputSwitch inputSwitch;
  GammaChange gammaChange;
  // Its software dimming, the one copy the panel and commands work on;
  // every change is written back to the settings under its identity.
  SoftwareSettings software{.brightness = 100, .warmth = 0, .enabled = false};
  std::shared_ptr<DimmingWatch> watch = std::make_shared<DimmingWatch>();

  MonitorControl(display::Monitor monitor, ControlEnv env, SoftwareSettings software);
  MonitorControl(const MonitorControl&) = delete;
  MonitorControl& operator=(const MonitorControl&) = delete;

  // ---- tickets and life (monitor_control.cpp) -----------------------------
  Ticket ticket();
  // The control a result is for while it has not started over since the
  // ticket was taken; null when the result is stale.
  static MonitorControl* live(const Ticket& ticket);
  // The same monitor listed again (its record may have changed).
  void relist(const display::Monitor& next) {
    const bool wasHDR = monitor.hdr;
    monitor = next;
    followHDR(wasHDR);
  }
  // Starts over: the channel closes in the background, everything read goes,
  // and tasks holding an older ticket find nothing. The dimming is the
  // user's and stays.
  void startOver();
  // Cancels the adjustments and closes the channel in the background:
  // nothing more is written to a display that may be another one next.
  void end();

  // ---- reading the monitor (monitor_control.cpp) --------------------------
  // Opens the channel afresh and reads every control and the inputs.
  void probe();
  // Reads the basic controls again, unless an adjustment is on its way; or,
  // without a channel after a probe, tries to open it again. With
  // `everyControl`, also the picture controls that did not answer before.
  void refresh(bool everyControl = false);
  // The probe again by itself once its retry is due; false when none is.
  bool retryIfDue();
  // A probe the user waits on: the first since a start-over. Those after it
  // run without a spinner and keep what the card shows.
  bool probingFirst() const { return probingDDC && !probed; }
  // Its channel was lost and is being probed again: the card says so
  // instead of the no-DDC/CI hint, until the quick retries are spent.
  bool reconnecting() const {
    return answered && !ddc && probed && failedProbes > 0 && failedProbes <= kQuickProbeRetries;
  }
  // Moves whenever a write makes a refresh on its way out of date.
  uint64_t refreshGeneration() const { return refreshes_; }
  void applyDDC(const DDCReading& reading);
  // The backlight an enumeration found for its display (none: it has none).
  void useBacklight(display::Backlight found);
  // What the monitor reported as that code's maximum; 0 when it did not.
  int maximumOf(uint8_t code) const {
    auto it = maxima.find(code);
    return it == maxima.end() ? 0 : it->second;
  }

  // ---- hardware values (monitor_control.cpp) ------------------------------
  // Each operation takes the value it changes from, "before", from the state.
  void setBrightness(double percent);
  void setVolume(double percent);
  void setDDC(uint8_t code, double percent);
  void setControl(size_t index, double value);
  // Switches to one of its inputs over DDC/CI, followed to its result.
  void selectInput(int64_t id);
  // The device value a brightness percent is written as: the backlight's
  // nearest level, else DDC/CI's value of its maximum.
  int brightnessDevice(double percent) const {
    return backlit ? backlight.levels.nearest(clampValue(percent, 0, 100)) : deviceOf(percent, maximumOf(kBrightness));
  }
  // Its DDC/CI brightness or its software dimming is on.
  bool hasAnyBrightness() const { return hasBrightness || software.enabled; }
  // The backlight where there is one, else the software brightness.
  double effectiveBrightness() const { return hasBrightness ? brightness : software.brightness; }

  // ---- adjustment feedback (feedback.cpp) ---------------------------------
  uint64_t beginAdjustment(uint8_t code, int target, int maximum);
  void writeAdjustment(uint8_t code, int target, int maximum);
  void finishAdjustmentRead(uint8_t code, int value, int maximum, bool ok);
  void failAdjustment(uint8_t code);
  void observeActual(uint8_t code, int value, int maximum);
  void rememberActual(uint8_t code, int maximum, double percent);
  void retry(uint8_t code);
  void discardAdjustment(uint8_t code);
  void discardAdjustments();
  bool adjustmentsPending() const;
  FeedbackView feedbackOf(uint8_t code) const;

  // ---- software dimming and scenes (software.cpp) -------------------------
  bool canDim() const;
  // Its display is in HDR, where a gamma ramp does not dim: the dimming is
  // kept, not applied, and its controls refuse with kHDRNoDimming.
  bool dimmingHeld() const { return monitor.hdr; }
  // After a listing that found its display's HDR state `wasHDR` before:
  // HDR coming on puts back the display's own ramp, going off applies the
  // kept dimming again.
  void followHDR(bool wasHDR);
  void setSoftBrightness(double percent);
  void setWarmth(double percent);
  // On, or off, which puts its display's own ramp back.
  void setSoftwareEnabled(bool on);
  void resetSoftware();
  // Sends the dimming to its display, while it is on.
  void applyGamma();
  // Reads its display's ramp while this run dims it, and loads the dimming
  // again when another program changed it; pauses the dimming when that
  // keeps happening.
  void keepDimming(RampCheck why);
  void apply(SceneId scene);
  bool isActive(SceneId scene) const;

 private:
  // What a read pass reads: the basic controls, every control with the
  // inputs from the capabilities string, or every control with the inputs
  // the open channel took from it.
  enum class Pass { kBasic, kProbe, kEveryControl };
  // A read pass; blocking, on a background task.
  static DDCReading readDDC(display::DDC& channel, Pass pass);
  // The channel stopped answering: closed, and probed again as after a
  // failed probe.
  void lose();
  // Sets the next retry after a failed probe; none while it has a channel.
  void scheduleRetry();
  Adjustment& adjustmentFor(uint8_t code);  // the record, created when absent
  // The control a write's result is for, while that write is still its
  // code's latest on the same channel and generation; null when stale.
  static MonitorControl* latestWrite(const Ticket& ticket, const std::shared_ptr<display::DDC>& channel, uint8_t code,
                                     uint64_t revision);
  // Puts a device value on show: brightness or volume as percent, or the
  // value and maximum of the picture controls with that code.
  void showActual(uint8_t code, int value, int maximum);
  // A percent level shown in `level` (brightness, volume) moved to `percent`.
  void setLevel(uint8_t code, double& level, double percent);
  void finishProbe(std::shared_ptr<display::DDC> channel, DDCReading reading);
  void applyDDCValues(const DDCReading& reading);
  // Takes the brightness from the backlight when DDC/CI gives none.
  void applyBacklight();
  // Reads the backlight again, or looks for it again after a failed read.
  void refreshBacklight();
  // Writes the level nearest `percent` to the backlight, read back after.
  void writeBacklight(int target);
  // The control a backlight write's result is for while it is still the
  // latest one; null when stale.
  static MonitorControl* latestBacklightWrite(const Ticket& ticket, uint64_t revision);
  void finishInputSwitch(uint64_t revision, const base::Error& err, const std::string& failureNotice);
  void closeChannel(std::shared_ptr<display::DDC> channel) const;
  void remember() const;

  ControlEnv env_;
  // Built on the main thread, as the store that makes it; every operation
  // but the static ones checks that it runs there (debug and test builds).
  base::SequenceChecker sequenceChecker_{"monitor control"};
  uint64_t generation_ = 0;  // new whenever it starts over
  uint64_t refreshes_ = 0;
  // Backlight writes one at a time, so the latest is the last to land.
  std::shared_ptr<std::mutex> backlightWrites_ = std::make_shared<std::mutex>();
};

}  // namespace app

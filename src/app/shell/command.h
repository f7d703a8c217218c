// Setting and reading monitor values from the command line: the grammar of
// the value options, the answer a running instance sends back, and the run
// that carries a command out through the store.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/store.h"
#include "base/result.h"

namespace app {

enum class Setting { kBrightnessLevel, kContrastLevel, kVolumeLevel, kInputSource, kScene, kDim, kWarmth };

// One value option as given.
struct Step {
  Setting setting = Setting::kBrightnessLevel;
  int value = 0;          // percent, delta, VCP input value or SceneId
  bool relative = false;  // value is added to the current one (+N / -N)
  std::string name;       // --input by name: the name as typed; empty for a VCP value
  friend bool operator==(const Step&, const Step&) = default;
};

// A monitor a command names and the value options meant for it.
struct Target {
  std::string monitor;  // a position in --probe's list (from 1), an identity or "all"; empty: the selected one
  std::vector<Step> steps;
  friend bool operator==(const Target&, const Target&) = default;
};

// Each --monitor sets the target of the options that follow it; those given
// before the first one go to it as well.
struct Command {
  std::vector<Step> steps;   // in the order given, for `monitor`
  std::string monitor;       // the first --monitor, as in Target
  std::vector<Target> more;  // every later --monitor with its options
  bool get = false;          // --get, for every target
  bool empty() const { return steps.empty() && !get && monitor.empty() && more.empty(); }
  // The first target, then `more`.
  std::vector<Target> targets() const;
  // A target with neither a value option nor --get.
  bool missingSteps() const;
};

// Parses the value of one option; the error says what the option accepts.
base::Result<Step> parseStep(Setting setting, std::string_view text);

// The scene with that name or English alias (any case).
std::optional<SceneId> parseScene(std::string_view name);

// What a command ends with: the exit status (0 done, 1 the monitor refused
// or did not answer, 2 bad usage), the name=value lines and the error lines.
struct Answer {
  int status = 0;
  std::string out;
  std::string err;
  friend bool operator==(const Answer&, const Answer&) = default;
};
inline constexpr int kStatusDone = 0;
inline constexpr int kStatusRefused = 1;
inline constexpr int kStatusUsage = 2;

// The status digit, a zero, the output, a zero, the errors.
std::string encodeAnswer(const Answer& answer);
// Error ("app: ..."): not three parts, a status other than 0, 1 or 2.
base::Result<Answer> decodeAnswer(std::string_view bytes);

// Carries one command out on the store, on the main thread: waits until the
// monitors are known and the one asked for is probed, applies the steps in
// order to that monitor's control (the same operations a slider or scene
// button uses), waits until its hardware requests have settled (every
// write's own result in, and the read-back where there is one) and then
// answers with what was read back. The panel's selection stays as it was,
// software dimming included: each monitor has its own. The owner calls
// advance() after every change of the store (its redraw).
class CommandRun {
 public:
  CommandRun(Store& store, Command command, std::function<void(Answer)> done);
  CommandRun(const CommandRun&) = delete;
  CommandRun& operator=(const CommandRun&) = delete;

  void advance();
  bool finished() const { return phase_ == Phase::kDone; }

 private:
  // With several monitors in play (several --monitor, or "all") each one
  // has a run of its own, and their answers are joined, each line prefixed
  // with its monitor's position ("1.brightness=60").
  bool several() const;
  void advanceSeveral();
  bool startLegs();
  void finishSeveral();
  enum class Phase { kMonitor, kSettling, kDone };
  // The identity the command names; false once it has failed.
  bool resolveTarget();
  void applySteps(MonitorControl& st);
  base::Error applyStep(MonitorControl& st, const Step& step);
  base::Error enableSoftware(MonitorControl& st);
  void finish();
  void fail(int status, const std::string& message);
  void touch(Setting setting);
  // The switch record this command's input switch went to; null once its
  // monitor has gone.
  const InputSwitch* inputSwitch() const;
  // An input switch of this command still on its way to the monitor.
  bool inputOnItsWay() const;
  // The record of a value this command wrote; null once it has gone.
  const Adjustment* recordOf(MonitorControl& st, uint8_t code) const;

  Store& s_;
  Command command_;
  std::function<void(Answer)> done_;
  Phase phase_ = Phase::kMonitor;
  std::string target_;  // the monitor's identity, once resolved
  Ticket ticket_;       // its control's when the steps went out
  bool busy_ = false;
  std::vector<Setting> touched_;
  // The request number of each control's record once the steps went out:
  // another by the end means a later change replaced this command's value.
  std::map<uint8_t, uint64_t> requested_;
  bool switchedInput_ = false;  // sent an input switch, numbered inputRevision_
  bool inputOverLAN_ = false;   // that switch went over the LAN
  uint64_t inputRevision_ = 0;
  bool volumeOverLAN_ = false;  // its volume went over the LAN
  Answer answer_;
  struct Leg {
    std::string prefix;  // "2." for the second monitor listed
    std::unique_ptr<CommandRun> run;
    std::optional<Answer> answer;
  };
  std::vector<Leg> legs_;
  bool legsStarted_ = false;
};

}  // namespace app

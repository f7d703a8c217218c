#include <algorithm>

#include "app/shell/command.h"
#include "base/strings.h"

namespace app {

namespace {

const char* nameOf(Setting setting) {
  switch (setting) {
    case Setting::kBrightnessLevel: return "brightness";
    case Setting::kContrastLevel: return "contrast";
    case Setting::kVolumeLevel: return "volume";
    case Setting::kInputSource: return "input";
    case Setting::kScene: return "scene";
    case Setting::kDim: return "dim";
    case Setting::kWarmth: return "warmth";
  }
  return "";
}

// The order of the lines, whatever the order of the options.
constexpr Setting kReported[] = {Setting::kBrightnessLevel, Setting::kContrastLevel, Setting::kVolumeLevel,
                                 Setting::kInputSource,     Setting::kDim,           Setting::kWarmth};

// The whole percent a step asks for, where it lands among the control's
// device values (of `maximum`, when known): a relative step moves by at least
// one device unit.
double levelTarget(const Step& step, double current, int maximum) {
  const double wanted = roundHalfAway(Store::clamp(step.relative ? current + step.value : step.value, 0, 100));
  if (maximum <= 0) return wanted;
  const int device = step.relative && step.value != 0 ? stepDevice(deviceOf(current, maximum), wanted, maximum)
                                                      : deviceOf(wanted, maximum);
  return percentOf(device, maximum);
}

const Control* contrastControl(const MonitorControl& st) {
  for (const Control& c : st.controls)
    if (c.code == kContrast) return &c;
  return nullptr;
}

}  // namespace

CommandRun::CommandRun(Store& store, Command command, std::function<void(Answer)> done)
    : s_(store), command_(std::move(command)), done_(std::move(done)) {}

// Called before any step has gone out, so touched_ is empty, and with a status other than done
// finish() adds no values even for --get: the answer is the error line alone.
void CommandRun::fail(int status, const std::string& message) {
  answer_.status = status;
  answer_.err += message + "\n";
  finish();
}

bool CommandRun::resolveTarget() {
  if (!target_.empty()) return true;
  if (command_.monitor.empty()) {
    target_ = s_.monitor.id();
    return true;
  }
  const display::Monitor* chosen = nullptr;
  if (std::optional<int> position = [&]() -> std::optional<int> {
        const std::string& m = command_.monitor;
        // Up to three digits are read as a position, which also keeps std::stoi within range;
        // anything else is compared with the identities.
        if (m.empty() || m.size() > 3 || !std::all_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; }))
          return std::nullopt;
        return std::stoi(m);
      }()) {
    // Positions count from 1, so "2" picks monitors[1]; 0 or one past the end leaves chosen null
    // and ends as a usage error.
    if (*position >= 1 && static_cast<size_t>(*position) <= s_.monitors.size()) chosen = &s_.monitors[*position - 1];
  } else {
    for (const display::Monitor& m : s_.monitors)
      if (m.id() == command_.monitor) chosen = &m;
  }
  if (!chosen) {
    fail(kStatusUsage, "no monitor " + command_.monitor + " (see --probe)");
    return false;
  }
  target_ = chosen->id();
  return true;
}

// "all" counts as several even if only one monitor turns up, so its lines still carry a prefix.
bool CommandRun::several() const { return !command_.more.empty() || command_.monitor == "all"; }

void CommandRun::advanceSeveral() {
  if (!legsStarted_) {
    // False means either not yet or failed. After a failure the phase is kDone, so advance() does
    // not come back here.
    if (!startLegs()) return;
    legsStarted_ = true;
  }
  for (Leg& leg : legs_) leg.run->advance();
  // A run that has answered ignores further advances, so the quick ones simply wait for the
  // slowest.
  for (const Leg& leg : legs_)
    if (!leg.answer) return;
  finishSeveral();
}

bool CommandRun::startLegs() {
  if (s_.lan.detecting) return false;
  if (s_.monitors.empty()) {
    fail(kStatusRefused, "display: no monitor found");
    return false;
  }
  // "all" takes the monitors with DDC/CI or a backlight, known once every
  // probe and backlight search is in.
  const std::vector<Target> targets = command_.targets();
  const bool all = std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.monitor == "all"; });
  if (all) {
    for (const display::Monitor& m : s_.monitors) {
      const MonitorControl* st = s_.controlOf(m.id());
      if (st && (st->probingDDC || !st->probed || st->findingBacklight)) return false;
    }
  }
  auto add = [this](std::string prefix, std::string monitor, const std::vector<Step>& steps) {
    Command one{.steps = steps, .monitor = std::move(monitor), .more = {}, .get = command_.get};
    Leg& leg = legs_.emplace_back(Leg{.prefix = std::move(prefix), .run = nullptr, .answer = std::nullopt});
    const size_t index = legs_.size() - 1;
    leg.run = std::make_unique<CommandRun>(s_, std::move(one), [this, index](Answer a) { legs_[index].answer = a; });
  };
  for (const Target& target : targets) {
    if (target.monitor == "all") {
      for (size_t i = 0; i < s_.monitors.size(); ++i) {
        const MonitorControl* st = s_.controlOf(s_.monitors[i].id());
        if (st && (st->ddc || st->backlit)) add(std::to_string(i + 1) + ".", s_.monitors[i].id(), target.steps);
      }
      continue;
    }
    // Prefixed with its position in the list; one not listed fails unprefixed.
    std::string prefix;
    const std::string& named = target.monitor.empty() ? s_.monitor.id() : target.monitor;
    for (size_t i = 0; i < s_.monitors.size(); ++i)
      if (s_.monitors[i].id() == named || std::to_string(i + 1) == named) prefix = std::to_string(i + 1) + ".";
    add(prefix, target.monitor, target.steps);
  }
  if (legs_.empty()) {
    fail(kStatusRefused, "display: no monitor with DDC/CI found");
    return false;
  }
  return true;
}

void CommandRun::finishSeveral() {
  phase_ = Phase::kDone;
  auto prefixed = [](const std::string& prefix, const std::string& lines) {
    std::string out;
    size_t start = 0;
    while (start < lines.size()) {
      size_t end = lines.find('\n', start);
      // Text without a final newline still counts as a line; end is then its last character, which
      // the + 1 below includes.
      if (end == std::string::npos) end = lines.size() - 1;
      out += prefix + lines.substr(start, end - start + 1);
      start = end + 1;
    }
    return out;
  };
  for (const Leg& leg : legs_) {
    // The highest status wins, so a usage error (2) outranks a refusal (1).
    answer_.status = std::max(answer_.status, leg.answer->status);
    answer_.out += prefixed(leg.prefix, leg.answer->out);
    answer_.err += prefixed(leg.prefix, leg.answer->err);
  }
  if (done_) done_(answer_);
}

void CommandRun::advance() {
  // The store's own operations redraw, which comes back here.
  if (busy_ || phase_ == Phase::kDone) return;
  busy_ = true;
  if (several()) {
    advanceSeveral();
    busy_ = false;
    return;
  }
  if (phase_ == Phase::kMonitor) {
    // The LAN remote is the selected monitor's; its detection runs first.
    if (s_.lan.detecting) {
      busy_ = false;
      return;
    }
    if (s_.monitors.empty()) {
      fail(kStatusRefused, "display: no monitor found");
      busy_ = false;
      return;
    }
    // Resolved once: a display change or a selection before the steps go
    // out does not move the command to another monitor.
    if (!resolveTarget()) {
      busy_ = false;
      return;
    }
    MonitorControl* st = s_.controlOf(target_);
    if (!st) {
      fail(kStatusRefused, "display: the monitor left before the command reached it");
      busy_ = false;
      return;
    }
    if (st->probingDDC || !st->probed || st->findingBacklight) {
      busy_ = false;
      return;
    }
    applySteps(*st);
  }
  if (phase_ == Phase::kSettling) {
    MonitorControl* st = MonitorControl::live(ticket_);
    const bool settled = !st || (!st->adjustmentsPending() && !s_.feedbackOf(*st, kVolume).pending);
    if (settled && !inputOnItsWay()) finish();
  }
  busy_ = false;
}

void CommandRun::applySteps(MonitorControl& st) {
  phase_ = Phase::kSettling;
  ticket_ = st.ticket();
  for (const Step& step : command_.steps) {
    if (base::Error err = applyStep(st, step); err.failed()) {
      answer_.status = kStatusRefused;
      answer_.err += std::string(nameOf(step.setting)) + ": " + err.message() + "\n";
      // What was asked after a refusal would act on a state nobody expected.
      break;
    }
    touch(step.setting);
    // A scene moves the backlight like --brightness: its write's outcome counts.
    if (step.setting == Setting::kScene && st.hasBrightness) touch(Setting::kBrightnessLevel);
  }
  // Each write's own request, to tell at the end whether a later change
  // (the panel, another command) replaced it.
  for (uint8_t code : {kBrightness, kContrast, kVolume})
    if (const Adjustment* record = recordOf(st, code)) requested_[code] = record->revision;
  s_.redraw();
}

void CommandRun::touch(Setting setting) {
  if (std::find(touched_.begin(), touched_.end(), setting) == touched_.end()) touched_.push_back(setting);
}

const InputSwitch* CommandRun::inputSwitch() const {
  if (inputOverLAN_) return &s_.lan.inputSwitch;
  // A control's switch ends even after it started over; only one that went
  // with its monitor has no record left.
  std::shared_ptr<MonitorControl> owner = ticket_.control.lock();
  return owner ? &owner->inputSwitch : nullptr;
}

bool CommandRun::inputOnItsWay() const {
  const InputSwitch* sw = switchedInput_ ? inputSwitch() : nullptr;
  return sw && sw->revision == inputRevision_ && sw->pending;
}

base::Error CommandRun::enableSoftware(MonitorControl& st) {
  if (st.dimmingHeld()) return base::Error::make(std::string(kHDRNoDimming));
  if (st.software.enabled) return {};
  if (!st.canDim()) return base::Error::make("software dimming is not available");
  st.setSoftwareEnabled(true);
  return {};
}

base::Error CommandRun::applyStep(MonitorControl& st, const Step& step) {
  // Volume and inputs of the selected monitor may come over the LAN: the
  // store says from where.
  auto noHardware = [&st](const char* what) {
    std::string why = st.ddcError.empty() ? std::string("the monitor offers no ") + what + " over DDC/CI" : st.ddcError;
    return base::Error::make(why);
  };
  // The system's answer to the gamma change the step made, if it made one:
  // a limited dimming fails too.
  auto gammaOutcome = [&st](uint64_t before) -> base::Error {
    if (st.gammaChange.revision == before) return {};
    return st.gammaChange.error;
  };
  switch (step.setting) {
    case Setting::kBrightnessLevel:
      if (!st.hasBrightness) return noHardware("brightness");
      st.setBrightness(levelTarget(step, st.brightness, st.maximumOf(kBrightness)));
      return {};
    case Setting::kContrastLevel: {
      const Control* c = contrastControl(st);
      if (!c || c->max <= 0) return noHardware("contrast");
      const double target = levelTarget(step, percentOf(roundHalfAway(c->value), c->max), c->max);
      st.setControl(static_cast<size_t>(c - st.controls.data()), deviceOf(target, c->max));
      return {};
    }
    case Setting::kVolumeLevel: {
      const VolumeOnShow volume = s_.volumeOf(st);
      if (!volume.available) return noHardware("volume");
      volumeOverLAN_ = volume.overLAN;
      s_.setVolume(st, levelTarget(step, volume.percent, volume.maximum));
      return {};
    }
    case Setting::kInputSource: {
      const std::vector<mitv::Source>& list = s_.sourcesOf(st);
      if (list.empty()) return noHardware("input selection");
      const mitv::Source* found = nullptr;
      for (const mitv::Source& source : list) {
        bool same = step.name.empty() ? source.id == step.value
                                      : base::toLowerAscii(source.name) == base::toLowerAscii(step.name);
        if (same) {
          found = &source;
          break;
        }
      }
      if (!found)
        return base::Error::make("the monitor does not offer " +
                                 (step.name.empty() ? base::sprintf("0x%02X", step.value) : step.name));
      inputOverLAN_ = s_.lanOwnsInputs(st);
      // Copied: choosing may replace the list.
      const mitv::Source chosen = *found;
      s_.selectInput(st, chosen.id, chosen.name);
      const InputSwitch& sw = s_.inputSwitchOf(st);
      switchedInput_ = sw.pending;
      inputRevision_ = sw.revision;
      return {};
    }
    case Setting::kScene: {
      if (!st.hasBrightness && !st.software.enabled)
        return base::Error::make(noHardware("brightness").message() + "; software dimming is off");
      if (!st.hasBrightness && st.dimmingHeld()) return base::Error::make(std::string(kHDRNoDimming));
      const uint64_t before = st.gammaChange.revision;
      st.apply(static_cast<SceneId>(step.value));
      return gammaOutcome(before);
    }
    case Setting::kDim: {
      TRY_ERR(enableSoftware(st));
      const uint64_t before = st.gammaChange.revision;
      st.setSoftBrightness(step.value);
      return gammaOutcome(before);
    }
    case Setting::kWarmth: {
      TRY_ERR(enableSoftware(st));
      const uint64_t before = st.gammaChange.revision;
      st.setWarmth(step.value);
      return gammaOutcome(before);
    }
  }
  return {};
}

const Adjustment* CommandRun::recordOf(MonitorControl& st, uint8_t code) const {
  // A volume sent over the LAN has its record there while the link owns it.
  if (code == kVolume && volumeOverLAN_) return s_.lanOwnsVolume(st) ? &s_.lan.volumeAdjustment : nullptr;
  auto it = st.feedback.find(code);
  return it == st.feedback.end() ? nullptr : &it->second;
}

void CommandRun::finish() {
  if (phase_ == Phase::kDone) return;
  const bool refused = answer_.status != kStatusDone;
  phase_ = Phase::kDone;
  // What the command's monitor has now; nothing once its control went.
  std::shared_ptr<MonitorControl> gone;
  MonitorControl* live = MonitorControl::live(ticket_);
  if (!live) gone = s_.makeControl(display::Monitor{}, {});
  MonitorControl& st = live ? *live : *gone;
  const bool hasVolume = s_.volumeOf(st).available;
  const std::vector<mitv::Source>& sources = s_.sourcesOf(st);
  // A monitor that left keeps its dimming in the settings.
  const SoftwareSettings software = live ? st.software : s_.rememberedSoftware(target_);
  std::vector<Setting> report;
  for (Setting setting : kReported) {
    bool asked = std::find(touched_.begin(), touched_.end(), setting) != touched_.end();
    // A scene moves the backlight, or the software brightness and warmth.
    if (std::find(touched_.begin(), touched_.end(), Setting::kScene) != touched_.end())
      asked = asked || (setting == Setting::kBrightnessLevel && st.hasBrightness) ||
              (software.enabled && (setting == Setting::kWarmth || (setting == Setting::kDim && !st.hasBrightness)));
    if (command_.get && !refused) {
      asked = asked || (setting == Setting::kBrightnessLevel && st.hasBrightness) ||
              (setting == Setting::kContrastLevel && contrastControl(st)) ||
              (setting == Setting::kVolumeLevel && hasVolume) ||
              (setting == Setting::kInputSource && !sources.empty()) || setting == Setting::kDim ||
              setting == Setting::kWarmth;
    }
    if (asked) report.push_back(setting);
  }
  for (Setting setting : report) {
    const std::string name = nameOf(setting);
    // A hardware value is what the monitor read back, if it confirmed it.
    uint8_t code = setting == Setting::kBrightnessLevel ? kBrightness
                   : setting == Setting::kContrastLevel ? kContrast
                   : setting == Setting::kVolumeLevel   ? kVolume
                                                        : 0;
    const bool written = code != 0 && std::find(touched_.begin(), touched_.end(), setting) != touched_.end();
    // Its record went with a reset of the monitor's state (a display change
    // on the way): what the monitor made of the write is not known.
    const Adjustment* record = written ? recordOf(st, code) : nullptr;
    if (written && !record) {
      answer_.status = kStatusRefused;
      answer_.err += name + ": the monitor was reset before the value was confirmed\n";
      continue;
    }
    if (written && record->outcome != Outcome::kNone) {
      const Adjustment& a = *record;
      if (auto own = requested_.find(code); own != requested_.end() && a.revision != own->second) {
        // Not this command's value any more: what is set now, and that it is not its own.
        answer_.status = kStatusRefused;
        answer_.err += name + ": superseded by a later change\n";
        if (a.known)
          answer_.out += base::sprintf("%s=%d\n", name.c_str(), roundHalfAway(percentOf(a.actual, a.actualMaximum)));
        continue;
      }
      if (a.outcome == Outcome::kFailed) {
        answer_.status = kStatusRefused;
        answer_.err += name + ": " + (a.error.empty() ? std::string("the monitor refused the value") : a.error) + "\n";
        continue;
      }
      // Only a read-back counts: an earlier reading says nothing of this write.
      if (a.outcome != Outcome::kApplied && a.outcome != Outcome::kDiffers) {
        answer_.status = kStatusRefused;
        answer_.err += name + ": the monitor did not read the value back\n";
        continue;
      }
      answer_.out += base::sprintf("%s=%d\n", name.c_str(), roundHalfAway(percentOf(a.actual, a.actualMaximum)));
      continue;
    }
    if (setting == Setting::kInputSource && switchedInput_) {
      const InputSwitch* sw = inputSwitch();
      const char* why = !sw                              ? "the monitor left before the switch's result"
                        : sw->revision != inputRevision_ ? "another switch came before this one's result"
                        : !sw->error.empty()             ? sw->error.c_str()
                                                         : nullptr;
      if (why) {
        answer_.status = kStatusRefused;
        answer_.err += name + ": " + why + "\n";
        continue;
      }
    }
    switch (setting) {
      case Setting::kBrightnessLevel:
        answer_.out += base::sprintf("brightness=%d\n", roundHalfAway(st.brightness));
        break;
      case Setting::kContrastLevel:
        if (const Control* c = contrastControl(st))
          answer_.out += base::sprintf("contrast=%d\n", roundHalfAway(percentOf(roundHalfAway(c->value), c->max)));
        break;
      case Setting::kVolumeLevel:
        answer_.out += base::sprintf("volume=%d\n", roundHalfAway(s_.volumeOf(st).percent));
        break;
      case Setting::kInputSource:
        answer_.out += base::sprintf("input=0x%02X\n", static_cast<unsigned>(s_.inputOf(st) & 0xFF));
        break;
      case Setting::kDim:
        answer_.out +=
            software.enabled ? base::sprintf("dim=%d\n", roundHalfAway(software.brightness)) : std::string("dim=off\n");
        break;
      case Setting::kWarmth: answer_.out += base::sprintf("warmth=%d\n", roundHalfAway(software.warmth)); break;
      case Setting::kScene: break;
    }
  }
  if (done_) done_(answer_);
}

}  // namespace app

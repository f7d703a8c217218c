// The monitors' controls as monitors come and go, which monitor the panel
// shows, installing it, and its display modes.
#include "app/store/store.h"

#include <algorithm>
#include <utility>

#include "base/strings.h"

namespace app {

namespace {

std::string modeText(const display::Mode& m) {
  return m.title() + " · " + base::sprintf("%lld", static_cast<long long>(m.refreshRate)) + " Hz";
}

void countdownMoved(const Store& s) {
  if (s.countdownChanged) s.countdownChanged();
}

// The current mode as the list has it: that record is one Windows offers to
// switch to, where the current settings' own record may not switch back
// (Wine takes it and leaves the screen as it is).
display::Mode listedCurrent(const Store& s) {
  const std::string id = s.modes.current.id();
  for (const display::Mode& m : s.modes.modes)
    if (m.id() == id) return m;
  return s.modes.current;
}

void readModes(Store& s) {
  s.modes.modes = display::modes(s.monitor);
  std::optional<display::Mode> now = display::currentMode(s.monitor);
  s.modes.hasCurrent = now.has_value();
  s.modes.current = now ? std::move(*now) : display::Mode{};
}

}  // namespace

void Store::refreshDisplay() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  updateDisplays(env.enumerate());
}

void Store::updateDisplays(std::vector<display::Monitor> list) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  monitors = std::move(list);
  syncStates();
  const bool overdue = followTrial();
  chooseMonitor();
  if (overdue) revertMode();
}

void Store::syncStates() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A monitor that left takes its control along; its channel closes in the
  // background.
  for (auto it = attached.begin(); it != attached.end();) {
    bool listed =
        std::any_of(monitors.begin(), monitors.end(), [&](const display::Monitor& m) { return m.id() == it->first; });
    if (listed) {
      ++it;
      continue;
    }
    it->second->end();
    it = attached.erase(it);
  }
  for (const display::Monitor& m : monitors) {
    const bool wasHDR = std::exchange(listedHDR[m.id()], m.hdr);
    auto it = attached.find(m.id());
    if (it != attached.end()) {
      it->second->relist(m);
      continue;
    }
    // A monitor back again has the dimming it had; its ramp is left alone,
    // unless HDR came on or went off since it was last listed.
    auto added = attached.emplace(m.id(), makeControl(m, rememberedSoftware(m.id()))).first;
    added->second->followHDR(wasHDR);
  }
  findBacklights();
}

void Store::findBacklights() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (std::none_of(monitors.begin(), monitors.end(), [](const display::Monitor& m) { return m.connection == "内置"; }))
    return;
  std::vector<Ticket> tickets;
  for (const display::Monitor& m : monitors) {
    MonitorControl& control = *attached.at(m.id());
    control.findingBacklight = m.connection == "内置";
    tickets.push_back(control.ticket());
  }
  // One WMI query for the whole listing, off the main thread.
  env.background.start([this, list = monitors, tickets = std::move(tickets)] {
    std::vector<display::Backlight> found = display::findBacklights(list);
    post([found = std::move(found), tickets] {
      // A control that started over since is still on the same display: its
      // backlight is found all the same (and a command waits for it).
      for (size_t i = 0; i < tickets.size() && i < found.size(); ++i)
        if (std::shared_ptr<MonitorControl> control = tickets[i].control.lock()) control->useBacklight(found[i]);
    });
  });
}

void Store::dropStates() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (auto& [identity, control] : attached) control->end();
  attached.clear();
  blank->end();
  blank = makeControl(display::Monitor{}, SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = false});
}

bool Store::followTrial() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!modes.keepPrompt) return false;
  // A display that went, or now leads to another monitor, keeps its trial:
  // a listing can miss a monitor for a moment (waking up, a cable wiggle),
  // and the mode must still go back once it is here again.
  const display::Monitor* same = nullptr;
  for (const display::Monitor& m : monitors)
    if (m.id() == modes.keepPrompt->monitor.id()) same = &m;
  const bool back = same && !modes.keepPrompt->listed;
  const bool left = !same && modes.keepPrompt->listed;
  modes.keepPrompt->listed = same != nullptr;
  if (left || back) countdownMoved(*this);
  if (!same) return false;
  modes.keepPrompt->monitor = *same;
  // Listed all along, the countdown's own tick reverts it.
  return back && !modes.keepPrompt->revertFailed && env.steady() >= modes.keepPrompt->deadline;
}

void Store::chooseMonitor() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const display::Monitor* chosen = nullptr;
  for (const display::Monitor& m : monitors) {
    if (m.id() == prefs.selectedMonitor) {
      chosen = &m;
      break;
    }
  }
  if (!chosen && !monitors.empty()) chosen = &monitors.front();
  if (!chosen) {
    resetMonitorState();
    monitor = display::Monitor{};
    modes.modes.clear();
    modes.hasCurrent = false;
    return;
  }
  std::string identity = chosen->id();
  if (identity != monitor.id() || generation == 0) {
    activateMonitor(identity, false);
    return;
  }
  // The same monitor again: keep its state and its channel.
  monitor = *chosen;
  readModes(*this);
  probeUnprobed();
}

void Store::activateMonitor(const std::string& identity, bool byUser) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const display::Monitor* found = nullptr;
  for (const display::Monitor& m : monitors) {
    if (m.id() == identity) {
      found = &m;
      break;
    }
  }
  if (!found) return;
  // Picking the selected monitor again is the way to probe it afresh.
  const bool again = identity == monitor.id();
  installMonitor(display::Monitor(*found));
  MonitorControl* control = controlOf(identity);
  if (control && again) control->startOver();
  if (byUser || prefs.selectedMonitor.empty()) prefs.selectedMonitor = identity;
  dirty = true;
  readModes(*this);
  // Every monitor keeps its own channel: one already probed shows its
  // last volume and input at once, and is read again for fresh ones, with
  // the picture controls that did not answer before; one whose probe
  // failed is probed again.
  if (control && control->probed) {
    control->refresh(true);
  } else if (control) {
    control->probe();
  }
  probeUnprobed();
}

void Store::selectMonitor(const std::string& identity) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  activateMonitor(identity, true);
}

void Store::installMonitor(const display::Monitor& next) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  resetMonitorState();
  monitor = next;
}

void Store::resetMonitorState() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  ++generation;
  // A LAN volume adjustment goes with the link; the monitor's own stay.
  lan.volumeAdjustment = Adjustment{};
  lan.networkGeneration.fetch_add(1);
  lan.link.reset();
  lan.detecting = false;
  lan.chasing = false;
  lan.lanVolume = false;
  ++lan.volumeRevision;
  lan.volume = 0;
  lan.deviceVolume = 0;
  lan.inputs.clear();
  lan.input = 0;
  notice.clear();
}

void Store::displaysChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  detect();
  if (redraw) redraw();
}

void Store::applyMode(const display::Mode& mode) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // One trial at a time: one on another display goes back first.
  if (modes.keepPrompt && modes.keepPrompt->monitor.id() != monitor.id()) revertMode();
  const bool again = modes.keepPrompt && modes.keepPrompt->monitor.id() == monitor.id();
  // Without a mode to go back to there is nothing to try it against.
  const bool trial = again || modes.hasCurrent;
  const display::Persist persist = trial ? display::Persist::kUnstored : display::Persist::kStored;
  // Both taken before the switch: it may take seconds to return, and the
  // display change it causes may be delivered (and `current` re-read)
  // before it does. A second switch still goes back to the mode before the
  // first.
  const auto started = env.steady();
  display::Mode previous = again ? modes.keepPrompt->previous : listedCurrent(*this);
  if (base::Error err = display::apply(monitor, mode, persist); err.failed()) {
    // A trial already running goes on: its mode is still on show.
    notice.set(NoticeKind::kMode, "切换失败，显示器拒绝了该模式");
  } else {
    notice.set(NoticeKind::kMode, "已切换到 " + modeText(mode));
    if (trial) {
      modes.keepPrompt = KeepPrompt{
          .monitor = monitor, .mode = mode, .previous = std::move(previous), .deadline = started + kKeepTime};
      countdownMoved(*this);
    }
  }
  refreshDisplay();
}

void Store::keepMode() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!modes.keepPrompt || !modes.keepPrompt->listed) return;
  if (base::Error err = display::apply(modes.keepPrompt->monitor, modes.keepPrompt->mode); err.failed()) {
    notice.set(NoticeKind::kMode, "保留显示模式失败：" + err.message());
    return;
  }
  modes.keepPrompt.reset();
  countdownMoved(*this);
}

void Store::revertMode() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A trial whose monitor is missing has no display to switch back: it
  // waits for the monitor (or, at quit, ends with the program; the mode was
  // never stored for the next start).
  if (!modes.keepPrompt || !modes.keepPrompt->listed) return;
  // Taken out first: the display change the switch back causes may arrive
  // (and list the monitor again) before the switch returns.
  KeepPrompt trial = std::move(*modes.keepPrompt);
  modes.keepPrompt.reset();
  if (base::Error err = display::apply(trial.monitor, trial.previous, display::Persist::kUnstored); err.failed()) {
    notice.set(NoticeKind::kMode, "还原显示模式失败：" + err.message());
    trial.revertFailed = true;
    modes.keepPrompt = std::move(trial);
    countdownMoved(*this);
    return;
  }
  notice.set(NoticeKind::kMode, "已还原为 " + modeText(trial.previous));
  countdownMoved(*this);
  refreshDisplay();
}

bool Store::tickKeepPrompt() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Away with its monitor: nothing shown, nothing to put back yet.
  if (!modes.keepPrompt || !modes.keepPrompt->listed) return false;
  if (!modes.keepPrompt->revertFailed && env.steady() >= modes.keepPrompt->deadline) revertMode();
  return true;
}

int64_t Store::keepSecondsLeft() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!modes.keepPrompt) return 0;
  const auto left = modes.keepPrompt->deadline - env.steady();
  if (left <= left.zero()) return 0;
  return std::chrono::ceil<std::chrono::seconds>(left).count();
}

std::optional<std::chrono::steady_clock::duration> Store::keepTickIn() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!modes.keepPrompt || !modes.keepPrompt->listed || modes.keepPrompt->revertFailed) return std::nullopt;
  const auto left = modes.keepPrompt->deadline - env.steady();
  if (left <= left.zero()) return left.zero();
  // The seconds shown are rounded up: they drop as the time left passes a
  // whole second.
  const auto toWhole = left % std::chrono::seconds(1);
  return toWhole == toWhole.zero() ? std::chrono::seconds(1) : toWhole;
}

}  // namespace app

// The store's construction, posting, the stale-result test, saving and the
// operations the shell and the panel frame call directly.
#include "app/store/store.h"

#include <utility>

#include "base/files.h"
#include "display/gamma.h"
#include "display/power.h"

namespace app {

namespace {

// Shown once while settings.json could not be read yet, and taken back once it is.
constexpr std::string_view kSettingsHeldNotice = "设置文件暂时无法读取（可能正被其他程序占用），将在可以读取后保存。";

// The last part of a path; both separators count, as on Windows.
std::string fileName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

StoreEnv withDefaults(StoreEnv env) {
  if (!env.now) env.now = [] { return std::chrono::system_clock::now(); };
  if (!env.steady) env.steady = [] { return std::chrono::steady_clock::now(); };
  if (!env.usageClock) env.usageClock = usage::systemClock();
  if (!env.openAtLogin) env.openAtLogin = [] { return false; };
  if (!env.setOpenAtLogin)
    env.setOpenAtLogin = [](bool) { return base::Error::make("app: launch at login is not available"); };
  if (!env.openDDC) env.openDDC = [](const display::Monitor& m) { return m.openDDC(); };
  if (!env.enumerate) env.enumerate = [] { return display::all(); };
  if (!env.displayUnderPointer) env.displayUnderPointer = [] { return std::string(); };
  return env;
}

}  // namespace

Store::Store(platform::Dispatcher& dispatcher, StoreEnv given)
    : dispatch(dispatcher), env(withDefaults(std::move(given))) {
  blank = makeControl(display::Monitor{}, SoftwareSettings{.brightness = 100, .warmth = 0, .enabled = false});
}

std::shared_ptr<MonitorControl> Store::makeControl(const display::Monitor& shownMonitor, SoftwareSettings software) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // The store lives as long as any task that may reach it (see stopTasks).
  ControlEnv reach{
      .start = [this](std::function<void()> task) { return env.background.start(std::move(task)); },
      .post = [this](std::function<void()> fn) { return post(std::move(fn)); },
      .stopping = env.background.stopping(),
      .openDDC = env.openDDC,
      .canDim = [this] { return static_cast<bool>(setGamma); },
      .setGamma = [this](const display::Monitor& m, double brightness,
                         double warmth) { return setGamma(m, brightness, warmth); },
      .keepGamma =
          [this](const display::Monitor& m, double brightness, double warmth, bool giveUp) {
            return keepGamma ? keepGamma(m, brightness, warmth, giveUp) : display::RampKept{};
          },
      .notify = [this](NoticeKind kind, std::string text) { notice.set(kind, std::move(text)); },
      .withdraw = [this](NoticeKind kind) { notice.withdraw(kind); },
      .remember = [this](const display::Monitor& m, const SoftwareSettings& s) { rememberSoftware(m, s); },
      .probed =
          [this](const MonitorControl& c) {
            if (c.ddc) answeredDDC.insert(c.monitor.id());
            scheduleProbed(c);
          },
      .steady = env.steady,
      .retryChanged =
          [this] {
            if (retriesChanged) retriesChanged();
          },
  };
  // A monitor listed again keeps its watch, and a pause with it.
  std::shared_ptr<DimmingWatch> watch = std::make_shared<DimmingWatch>();
  if (!shownMonitor.id().empty()) {
    std::shared_ptr<DimmingWatch>& kept = dimmingWatches[shownMonitor.id()];
    if (!kept) kept = watch;
    watch = kept;
  }
  if (watch->paused) software.enabled = false;
  auto control = std::make_shared<MonitorControl>(shownMonitor, std::move(reach), software);
  control->answered = answeredDDC.contains(shownMonitor.id());
  control->watch = std::move(watch);
  return control;
}

std::unique_ptr<Store> makeStore(platform::Dispatcher& dispatch, StoreEnv env) {
  auto s = std::make_unique<Store>(dispatch, std::move(env));
  bool portable = false;
  std::string dir = s->env.dataDir ? *s->env.dataDir : dataDir(&portable);
  // One lock for both files, shared with every process using the folder.
  base::DataFile::Steps files = s->env.dataFiles;
  if (!files.folderLock && s->env.lockDataDir.value_or(portable))
    files.folderLock = std::make_shared<base::FileLock>(base::joinPath(dir, std::string(kDataLockName)));
  s->prefs = loadSettingsFrom(dir, files);
  s->screenTime.tracker = usage::open(base::joinPath(dir, "usage.json"), s->env.usageClock, files);
  s->launchAtLogin = s->env.openAtLogin();
  s->redraw = [] {};
  s->now = s->env.now;
  s->schedule.dayStart = schedule::parseClock(s->prefs.dayStart, 420);
  s->schedule.nightStart = schedule::parseClock(s->prefs.nightStart, 1140);
  // The period in force now counts as applied: starting never applies a scene.
  s->prefs.autoPeriod = std::string(s->autoTimes().at(s->now()).name);
  // A run that dims and ends without restoring (a command) leaves the
  // displays' own ramps here for the next one. Ready before the first
  // listing, which puts back the ramp of a display found in HDR.
  std::shared_ptr<display::GammaRecords> records =
      display::gammaRecordsIn(base::joinPath(dir, "gamma.json"), s->env.unrecordedDimming);
  s->gammaRecords = records;
  s->setGamma = [records](const display::Monitor& monitor, double brightness, double warmth) {
    return display::setGamma(monitor, brightness, warmth, records);
  };
  s->keepGamma = display::keepGamma;
  s->refreshDisplay();
  s->screenTime.usage = s->screenTime.tracker.recent(7);
  return s;
}

bool Store::post(std::function<void()> fn) const {
  return env.background.handOver([&] {
    return dispatch.runOnMain([this, fn = std::move(fn)] {
      fn();
      if (redraw) redraw();
    });
  });
}

bool Store::stopTasks() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return env.background.stop(kTasksStopTime);
}

void Store::save() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A file that did not load is set aside by the save that first replaces
  // it (the tracker's in the sample just before this). The user hears of
  // each once, of both together when both went at once.
  std::string told;
  auto tell = [&](std::string text) { told += told.empty() ? text : " " + text; };
  // A settings file another program held at start is read again here, at
  // every tick: once it reads, its settings count, with the user's changes
  // since on top.
  if (prefs.readAgain()) {
    schedule.dayStart = schedule::parseClock(prefs.dayStart, 420);
    schedule.nightStart = schedule::parseClock(prefs.nightStart, 1140);
    dirty = true;  // the changes on top are not in the file yet
    if (notice.kind == NoticeKind::kFiles && notice.text == kSettingsHeldNotice) notice.clear();  // no longer true
  }
  if (std::string moved = screenTime.tracker.file.takeMovedTo(); !moved.empty())
    tell("屏幕时间记录无法读取，已另存为 " + fileName(moved) + "，已从今天重新开始记录。");
  if (dirty) {
    // The file's top-level dimming values are those of the monitor on show.
    prefs.softBrightness = shown().software.brightness;
    prefs.warmth = shown().software.warmth;
    base::Error err = prefs.save();
    // What another process saved since may have come in with it.
    schedule.dayStart = schedule::parseClock(prefs.dayStart, 420);
    schedule.nightStart = schedule::parseClock(prefs.nightStart, 1140);
    if (std::string moved = prefs.file.takeMovedTo(); !moved.empty())
      tell("设置文件无法读取，已另存为 " + fileName(moved) + "，当前使用默认设置。");
    if (err.ok()) {
      dirty = false;
      toldSettingsHeld = false;
    } else if (!prefs.file.pending()) {
      tell("保存设置失败：" + err.message());
    } else if (!std::exchange(toldSettingsHeld, true)) {
      // Saved once it can be read; said once, not at every tick.
      tell(std::string(kSettingsHeldNotice));
    }
  }
  if (!told.empty()) notice.set(NoticeKind::kFiles, told);
}

void Store::shutdown() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  resetMonitorState();
  dropStates();
}

void Store::detect() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  resetMonitorState();
  dropStates();
  monitor = display::Monitor{};
  refreshDisplay();
  keepDimming(RampCheck::kSystemEvent);
}

void Store::panelOpened() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  screenTime.usage = screenTime.tracker.recent(7);
  if (lan.link && prefs.networkEnabled) readVolume();
  refreshAll();
  keepDimming(RampCheck::kRoutine);
}

MonitorControl& Store::shown() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  MonitorControl* control = controlOf(monitor.id());
  return control ? *control : *blank;
}

const MonitorControl& Store::shown() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = attached.find(monitor.id());
  return it == attached.end() ? *blank : *it->second;
}

MonitorControl* Store::controlOf(std::string_view identity) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  auto it = attached.find(std::string(identity));
  return it == attached.end() ? nullptr : it->second.get();
}

bool Store::adjustmentsPending() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (const auto& [identity, control] : attached)
    if (control->adjustmentsPending()) return true;
  return blank->adjustmentsPending();
}

bool Store::detectingAny() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lan.detecting || shown().probingFirst();
}

void Store::toggleLaunchAtLogin() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (base::Error err = env.setOpenAtLogin(!launchAtLogin); err.failed())
    notice.set(NoticeKind::kLaunchAtLogin, "登录项设置失败：" + err.message());
  launchAtLogin = env.openAtLogin();
}

Tab Store::currentTab() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  for (const TabName& name : kTabNames)
    if (name.label == prefs.tab) return name.tab;
  return kTabNames[0].tab;
}

void Store::showTab(Tab tab) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  prefs.tab = std::string(labelOf(tab));
  dirty = true;
}

// No notice: displays that stay on already tell the user it did not work.
void Store::sleepDisplay() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  (void)display::sleepNow();
}

}  // namespace app

// The LAN remote in the store: connecting to the one address the user typed,
// switching inputs, and stepping the volume with the remote's keys until the
// device reports the wanted level; and what the panel shows of a monitor's
// inputs and volume, the link's where it owns them, else the monitor's
// control's. Requests run on background tasks; each result is applied only
// while its LanTicket is live (the selection and `networkGeneration` as they
// were) and, where it matters, the `Link`, `volumeRevision` and `chasing`.
#include "app/store/store.h"

#include <algorithm>

#include "base/ip.h"

namespace app {

namespace {

// Bounds a chase against a device that keeps moving without ever arriving.
constexpr int kMaxChasePresses = 100;

// The chase treats a reading outside this range as a failed read, so it never steers by it.
bool inVolumeRange(int v) { return v >= 0 && v <= 100; }

}  // namespace

// The keys only step up or down, so the volume is moved one press at a time and read after each.
// From 20 towards 23 with a step of 2 it reads 22, then 24, and stops there as passed. That is not
// marked failed; the caller finds that 24 is not 23. Each result names the target it was judged
// by, so that the caller can notice a later one.
ChaseResult chaseVolumeSteps(int start, const std::function<int64_t()>& target, const std::function<bool()>& stale,
                             const std::function<base::Error(std::string_view key)>& press,
                             const std::function<base::Result<int>()>& read) {
  int64_t t = target();
  if (stale()) return {.reading = start, .target = t, .stale = true};
  base::Result<int> first = read();
  if (!first || !inVolumeRange(*first)) return {.reading = start, .target = t, .failed = true};
  // The chase steers by a fresh reading; `start` is only the answer when it ends before there is
  // one.
  int v = *first;
  for (int i = 0; i < kMaxChasePresses; ++i) {
    if (stale()) return {.reading = v, .target = t, .stale = true};
    t = target();
    // Tested before the press, so a volume already at the target gets no key.
    if (t == v) return {.reading = v, .target = t};
    int d = t < v ? -1 : 1;
    if (press(d < 0 ? "volumedown" : "volumeup").failed()) return {.reading = v, .target = t, .failed = true};
    if (stale()) return {.reading = v, .target = t, .stale = true};
    base::Result<int> next = read();
    // `v` is the last good reading, from before this press.
    if (!next || !inVolumeRange(*next)) return {.reading = v, .target = t, .failed = true};
    int w = *next;
    // The press did not move the volume its way: the device ignores keys.
    if ((w - v) * d <= 0) return {.reading = v, .target = t, .failed = true};
    // Reached, or passed when the device's step is larger than the distance.
    if ((w - t) * d >= 0) return {.reading = w, .target = t};
    v = w;
  }
  // Each press that gets here moved at least one unit the right way, so a fixed target would have
  // been reached: 0 to 100 in ones returns at the hundredth press. Only a target that kept moving
  // ends here.
  return {.reading = v, .target = t, .failed = true};
}

LanTicket Store::lanTicket() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return {.selection = generation, .identity = monitor.id(), .network = lan.networkGeneration.load()};
}

// For the main thread only. Background tasks test just `networkGeneration`, which is atomic.
bool Store::lanLive(const LanTicket& ticket) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return generation == ticket.selection && monitor.id() == ticket.identity &&
         lan.networkGeneration.load() == ticket.network;
}

// The link serves the monitor on show; the others stay with their own controls.
bool Store::lanOwnsInputs(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lan.link && &control == &shown();
}

// A link may own the inputs without the volume, when the volume could not be read.
bool Store::lanOwnsVolume(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lanOwnsInputs(control) && lan.lanVolume;
}

void Store::connect() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!prefs.networkEnabled || lan.detecting) return;
  std::optional<base::IpAddress> ip = base::parseIpLiteral(prefs.networkHost);
  // A host name does not parse, and an address with a zone is refused.
  if (!ip || !ip->zone.empty()) {
    notice.set(NoticeKind::kLAN, "请输入有效 IP 地址");
    return;
  }
  // Must come before the ticket is taken and `detecting` is set: it raises the generation, which
  // would make an earlier ticket dead at once, and it clears `detecting`.
  networkChanged();
  lan.detecting = true;
  std::string host = prefs.networkHost;
  LanTicket from = lanTicket();
  env.background.start([this, host, from] {
    auto next = std::make_shared<const mitv::Link>(mitv::Link(host));
    base::Result<std::vector<mitv::Source>> sources = next->sources();
    base::Result<int> reading = next->volume();
    post([this, next, from, sources = std::move(sources), reading = std::move(reading)] {
      if (!lanLive(from) || !prefs.networkEnabled) return;
      lan.detecting = false;
      // The source list alone decides whether the connection counts. A failed volume reading is
      // passed on and costs only the volume.
      if (!sources || sources->empty()) {
        notice.set(NoticeKind::kLAN, "连接失败：请检查 IP 和遥控设置");
        return;
      }
      applyLANConnection(next, *sources, reading ? *reading : 0, reading ? base::Error() : reading.error());
    });
  });
}

void Store::applyLANConnection(std::shared_ptr<const mitv::Link> next, std::vector<mitv::Source> sources, int reading,
                               base::Error volumeErr) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  lan.link = std::move(next);
  prefs.networkMonitor = monitor.id();
  dirty = true;
  std::stable_sort(sources.begin(), sources.end(),
                   [](const mitv::Source& a, const mitv::Source& b) { return a.id < b.id; });
  lan.inputs = std::move(sources);
  lan.lanVolume = volumeErr.ok();
  if (!lan.lanVolume) {
    // The monitor's own volume stands in when it has one.
    refreshAll();
    return;
  }
  lan.deviceVolume = reading;
  // No request has been made on this link yet, so this just stores a value for a failed request to
  // return to.
  observeReport(lan.volumeAdjustment, reading, 100);
  lan.volume = reading;
}

// Raising the generation ends a running chase at its next check and makes the results on their way
// stale. The emptied record has revision 0 again, which finishLANAdjustment takes as no request.
// With the network off, the monitors' own controls take over and are read anew.
void Store::networkChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  lan.networkGeneration.fetch_add(1);
  ++lan.volumeRevision;
  lan.volumeAdjustment = Adjustment{};
  lan.lanVolume = false;
  lan.link.reset();
  lan.inputs.clear();
  lan.detecting = false;
  lan.chasing = false;
  dirty = true;
  if (!prefs.networkEnabled) refreshAll();
}

void Store::selectInput(MonitorControl& control, int64_t id, const std::string& name) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!lanOwnsInputs(control)) {
    control.selectInput(id);
    return;
  }
  // An id the device did not list is ignored before anything is changed.
  if (std::none_of(lan.inputs.begin(), lan.inputs.end(), [id](const mitv::Source& s) { return s.id == id; })) return;
  lan.input = id;
  const uint64_t revision = ++lan.inputSwitch.revision;
  lan.inputSwitch.pending = true;
  lan.inputSwitch.error.clear();
  LanTicket from = lanTicket();
  // The task keeps its own reference, because networkChanged may drop `lan.link` while it waits.
  std::shared_ptr<const mitv::Link> to = lan.link;
  env.background.start([this, id, name, from, to, revision] {
    // Tested just before sending, since the task may start late and must not switch a device that
    // is no longer the connected one.
    base::Error err = lan.networkGeneration.load() != from.network
                          ? base::Error::make("app: the LAN connection changed before the switch was sent")
                          : to->select(id);
    post([this, name, from, revision, err] {
      // A later switch has taken over; this one's result (superseded, most
      // likely) says nothing about it.
      if (revision != lan.inputSwitch.revision) return;
      // Cleared even when the connection has changed, as long as no later switch was made;
      // otherwise the switch would stay pending. Only the notice needs a live ticket.
      lan.inputSwitch.pending = false;
      lan.inputSwitch.error = err.failed() ? err.message() : std::string();
      if (err.failed() && lanLive(from))
        notice.set(NoticeKind::kInputSwitch, "切换到 " + name + " 失败：显示器没有响应");
    });
  });
}

// Returns a reference to a list that changes with the connection, so it should not be kept.
const std::vector<mitv::Source>& Store::sourcesOf(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lanOwnsInputs(control) ? lan.inputs : control.ddcInputs;
}

int64_t Store::inputOf(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lanOwnsInputs(control) ? lan.input : control.input;
}

const InputSwitch& Store::inputSwitchOf(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lanOwnsInputs(control) ? lan.inputSwitch : control.inputSwitch;
}

std::string Store::inputChannelOf(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lanOwnsInputs(control) ? "局域网" : "DDC/CI";
}

// The link's volume is a percent already, hence the maximum of 100. Without a DDC volume the
// percent is given as 0 rather than an old value.
VolumeOnShow Store::volumeOf(const MonitorControl& control) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (lanOwnsVolume(control)) return {.available = true, .percent = lan.volume, .maximum = 100, .overLAN = true};
  return {.available = control.ddcVolume,
          .percent = control.ddcVolume ? control.volume : 0,
          .maximum = control.maximumOf(kVolume),
          .overLAN = false};
}

FeedbackView Store::feedbackOf(const MonitorControl& control, uint8_t code) const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (code == kVolume && lanOwnsVolume(control)) return viewOf(lan.volumeAdjustment);
  return control.feedbackOf(code);
}

// Over the LAN the target is out of 100 and so is itself the percent; it can be sent again without
// the rescaling the monitor's own retry needs.
void Store::retry(MonitorControl& control, uint8_t code) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (code != kVolume || !lanOwnsVolume(control)) {
    control.retry(code);
    return;
  }
  const Adjustment& a = lan.volumeAdjustment;
  if (a.pending || !a.retry) return;
  setVolume(control, a.target);
}

void Store::setVolume(MonitorControl& control, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!lanOwnsVolume(control)) {
    // A LAN reading on its way would put back the volume from before.
    if (&control == &shown() && control.ddcVolume) ++lan.volumeRevision;
    control.setVolume(percent);
    return;
  }
  double p = clamp(percent, 0, 100);
  ++lan.volumeRevision;
  // Has to run before `lan.volume` is overwritten: it records the volume from before as the value
  // to return to on failure.
  if (!lan.volumeAdjustment.known) observeReport(lan.volumeAdjustment, roundHalfAway(lan.volume), 100);
  lan.volume = p;
  // The device takes whole steps: 33.4 asks for 33, while the volume on show stays 33.4 for now.
  int t = deviceOf(p, 100);
  beginRequest(lan.volumeAdjustment, t, 100);
  // Stored before chaseVolume, because a chase already running reads it from its background task.
  lan.volumeTarget.store(t);
  chaseVolume();
}

void Store::chaseVolume() {
  // Two chases at once would press keys against each other, so there is one at a time.
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A running chase reads the target before every press and follows it.
  if (!lan.link || lan.chasing) return;
  lan.chasing = true;
  LanTicket from = lanTicket();
  int start = lan.deviceVolume;
  std::shared_ptr<const mitv::Link> by = lan.link;
  env.background.start([this, from, start, by] {
    ChaseResult r = chaseVolumeSteps(
        start, [this] { return lan.volumeTarget.load(); },
        [this, net = from.network] { return lan.networkGeneration.load() != net; },
        [by](std::string_view key) { return by->press(key); }, [by] { return by->volume(); });
    // Whatever made it stale has already cleared `chasing`.
    if (r.stale) return;
    post([this, r, from, by] {
      if (!lanLive(from) || lan.link != by) return;
      lan.chasing = false;
      // The presses changed the volume, so a reading begun before this point is out of date.
      ++lan.volumeRevision;
      lan.deviceVolume = r.reading;
      // If the chase ended at 40 and the slider was set to 60 meanwhile, a new chase starts from
      // 40. That needs `chasing` cleared and `deviceVolume` stored first, as above. The request
      // stays pending until the last chase ends.
      if (lan.volumeTarget.load() != r.target) {
        // The slider moved after the chase last looked.
        chaseVolume();
        return;
      }
      finishLANAdjustment(r.reading, r.failed);
    });
  });
}

void Store::finishLANAdjustment(int reading, bool failed) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  Adjustment& a = lan.volumeAdjustment;
  if (a.revision == 0) return;  // no request since the link came
  // Stored first, because failRequest only gives a value to show when the record has a report.
  // After a failure the volume goes to where the presses left it.
  observeReport(a, reading, 100);
  if (failed ? failRequest(a) : confirmRequest(a, reading, 100, true)) lan.volume = failed ? a.actual : reading;
}

void Store::readVolume() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!lan.link) return;
  LanTicket from = lanTicket();
  // Any volume change made while the reading is under way raises this number and makes the reading
  // void.
  uint64_t revision = lan.volumeRevision;
  std::shared_ptr<const mitv::Link> link = lan.link;
  env.background.start([this, from, revision, link] {
    base::Result<int> reading = link->volume();
    post([this, from, revision, link, reading = std::move(reading)] {
      finishVolumeRead(from, revision, link, reading);
    });
  });
}

void Store::finishVolumeRead(const LanTicket& from, uint64_t capturedRevision,
                             const std::shared_ptr<const mitv::Link>& link, base::Result<int> reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A reading taken during a chase is a level between two presses and would make the slider jump.
  if (!lanLive(from) || lan.link != link || lan.volumeRevision != capturedRevision || lan.chasing) return;
  if (!reading) {
    // Only the volume goes back to the monitor's own control; the link stays for the inputs.
    lan.lanVolume = false;
    notice.set(NoticeKind::kLAN, "无法读取局域网音量：" + reading.error().message());
    refreshAll();
    return;
  }
  lan.lanVolume = true;
  lan.deviceVolume = *reading;
  lan.volume = *reading;
  // If the volume was changed at the device since the last settled request, this marks it as
  // differing and offers a retry.
  observeReport(lan.volumeAdjustment, *reading, 100);
}

}  // namespace app

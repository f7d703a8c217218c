// The LAN remote in the store: connecting to the one address the user typed,
// switching inputs, and stepping the volume with the remote's keys until the
// device reports the wanted level. Requests run on background tasks; each
// result is applied only while the monitor, `networkGeneration` and (where
// it matters) the `Link`, `volumeRevision` and `chasing` are as they were
// when the request started.
#include "app/store/store.h"

#include <algorithm>

#include "base/ip.h"

namespace app {

namespace {

// Bounds a chase against a device that keeps moving without ever arriving.
constexpr int kMaxChasePresses = 100;

// A number outside the range counts as a failed read, so chaseVolumeSteps never steers by one.
bool inVolumeRange(int v) { return v >= 0 && v <= 100; }

}  // namespace

// Presses one key at a time and reads the level after each. From 30 towards 33 on a device that
// moves by 2, it reads 32, then 34, and ends there without failure, since going back would only
// swing around the target. `reading` is the last good level, or `start` if there was none.
ChaseResult chaseVolumeSteps(int start, const std::function<int64_t()>& target, const std::function<bool()>& stale,
                             const std::function<base::Error(std::string_view key)>& press,
                             const std::function<base::Result<int>()>& read) {
  int64_t t = target();
  if (stale()) return {.reading = start, .target = t, .stale = true};
  base::Result<int> first = read();
  if (!first || !inVolumeRange(*first)) return {.reading = start, .target = t, .failed = true};
  int v = *first;
  for (int i = 0; i < kMaxChasePresses; ++i) {
    if (stale()) return {.reading = v, .target = t, .stale = true};
    // Taken anew each round, so a slider moved during the chase changes its direction or length
    // without a second chase.
    t = target();
    if (t == v) return {.reading = v, .target = t};
    // The sign lets the two tests below serve both directions: going down from 40 to 38, (38 - 40)
    // * -1 is 2, a move the right way.
    int d = t < v ? -1 : 1;
    if (press(d < 0 ? "volumedown" : "volumeup").failed()) return {.reading = v, .target = t, .failed = true};
    if (stale()) return {.reading = v, .target = t, .stale = true};
    base::Result<int> next = read();
    if (!next || !inVolumeRange(*next)) return {.reading = v, .target = t, .failed = true};
    int w = *next;
    // The press did not move the volume its way: the device ignores keys.
    if ((w - v) * d <= 0) return {.reading = v, .target = t, .failed = true};
    // Reached, or passed when the device's step is larger than the distance.
    if ((w - t) * d >= 0) return {.reading = w, .target = t};
    v = w;
  }
  // The presses ran out while the level was still moving, which counts as a failure at the last
  // level read.
  return {.reading = v, .target = t, .failed = true};
}

void Store::connect() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!prefs.networkEnabled || lan.detecting) return;
  std::optional<base::IpAddress> ip = base::parseIpLiteral(prefs.networkHost);
  // An address with a zone is turned away just like text that is no address at all.
  if (!ip || !ip->zone.empty()) {
    notice = "请输入有效 IP 地址";
    return;
  }
  // Drops the old connection first. It raises the network generation captured below and clears
  // `detecting`, so it has to run before both.
  networkChanged();
  lan.detecting = true;
  std::string host = prefs.networkHost;
  uint64_t gen = generation;
  std::string identity = monitor.id();
  uint64_t net = lan.networkGeneration.load();
  env.background.start([this, host, gen, identity, net] {
    auto next = std::make_shared<const mitv::Link>(mitv::Link(host));
    base::Result<std::vector<mitv::Source>> sources = next->sources();
    base::Result<int> reading = next->volume();
    post([this, next, gen, identity, net, sources = std::move(sources), reading = std::move(reading)] {
      // A stale answer leaves `detecting` alone: networkChanged has cleared it, and a newer
      // connect may have set it again.
      if (!matches(gen, identity) || lan.networkGeneration.load() != net || !prefs.networkEnabled) return;
      lan.detecting = false;
      // The source list decides whether the connection counts. A failed volume read alone still
      // connects, for switching inputs.
      if (!sources || sources->empty()) {
        notice = "连接失败：请检查 IP 和遥控设置";
        return;
      }
      // The 0 is not used: with an error set, applyLANConnection returns before it looks at the
      // reading.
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
  // Set before refreshDDC below, because applyDDCValues takes the DDC volume for the slider only
  // while this is false.
  lan.lanVolume = volumeErr.ok();
  lan.hasVolume = false;
  if (!lan.lanVolume) {
    // The monitor's own volume stands in when it has one.
    refreshDDC();
    return;
  }
  lan.deviceVolume = reading;
  observeActual(shown(), kVolume, reading, 100);
  lan.volume = reading;
  lan.hasVolume = true;
}

// Cuts everything tied to the old connection. The raised generation makes a running chase stop as
// stale and drops connect, switch and volume answers still on their way. The volume record goes
// too, as it may hold LAN values.
void Store::networkChanged() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  lan.networkGeneration.fetch_add(1);
  ++lan.volumeRevision;
  discardAdjustment(shown(), kVolume);
  lan.lanVolume = false;
  lan.link.reset();
  lan.inputs.clear();
  lan.detecting = false;
  lan.chasing = false;
  lan.hasVolume = false;
  dirty = true;
  // With the network off, the monitor's own volume can take the slider back.
  if (!prefs.networkEnabled) refreshDDC();
}

void Store::selectInput(int64_t id, const std::string& name) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  const std::vector<mitv::Source>& list = sources();
  // An id not in the current list is ignored, for example one picked just before the list changed.
  if (std::none_of(list.begin(), list.end(), [id](const mitv::Source& s) { return s.id == id; })) return;
  // Shows the choice at once, before the device has answered. Without a link or a channel it is
  // only shown and nothing is sent.
  lan.input = id;
  if (!lan.link && !shown().ddc) return;
  if (!lan.link) {
    switchInput(shown(), id);
    return;
  }
  const uint64_t revision = ++lan.inputSwitch.revision;
  lan.inputSwitch.pending = true;
  lan.inputSwitch.error.clear();
  uint64_t gen = generation;
  std::string identity = monitor.id();
  uint64_t net = lan.networkGeneration.load();
  std::shared_ptr<const mitv::Link> to = lan.link;
  env.background.start([this, id, name, net, gen, identity, to, revision] {
    // Checked again just before sending, as the task may start after the connection was replaced.
    // The atomic counter allows this off the main thread.
    base::Error err = lan.networkGeneration.load() != net
                          ? base::Error::make("app: the LAN connection changed before the switch was sent")
                          : to->select(id);
    post([this, name, net, gen, identity, revision, err] {
      // The switch is finished even when stale, so `pending` gets cleared; only the notice is left
      // out.
      const bool same = matches(gen, identity) && lan.networkGeneration.load() == net;
      finishInputSwitch(revision, err, same ? "切换到 " + name + " 失败：显示器没有响应" : "");
    });
  });
}

void Store::selectInput(MonitorState& st, int64_t id, const std::string& name) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (&st == &shown()) {
    selectInput(id, name);
    return;
  }
  // A monitor that is not shown has no LAN link here, so its own DDC list is the one that counts.
  if (std::none_of(st.ddcInputs.begin(), st.ddcInputs.end(), [id](const mitv::Source& s) { return s.id == id; }))
    return;
  st.input = id;
  if (st.ddc) switchInput(st, id);
}

// Needs `st.ddc` to be set, which both callers check.
void Store::switchInput(MonitorState& st, int64_t id) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  st.input = id;
  const uint64_t revision = ++lan.inputSwitch.revision;
  lan.inputSwitch.pending = true;
  lan.inputSwitch.error.clear();
  std::shared_ptr<display::DDC> channel = st.ddc;
  Ticket ticket = ticketOf(st);
  base::ResultSlot<display::WriteResult> result = channel->setAsync(kInput, id);
  // The wait for the result ends when the background tasks are being stopped, so a silent monitor
  // cannot hold them up.
  base::CancelSignal stopping = env.background.stopping();
  env.background.start([this, result, stopping, channel, ticket, revision] {
    std::optional<display::WriteResult> written = result.receive(stopping);
    if (!written) return;
    post([this, channel, ticket, revision, err = written->err] {
      MonitorState* live = stateFor(ticket);
      const bool same = live && live->ddc == channel;
      finishInputSwitch(revision, err, same && err.failed() ? "显示器设置失败：" + err.message() : "");
    });
  });
}

void Store::finishInputSwitch(uint64_t revision, const base::Error& err, const std::string& failureNotice) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A later switch has taken over; this one's result (superseded, most
  // likely) says nothing about it.
  if (revision != lan.inputSwitch.revision) return;
  lan.inputSwitch.pending = false;
  lan.inputSwitch.error = err.failed() ? err.message() : std::string();
  if (err.failed() && !failureNotice.empty()) notice = failureNotice;
}

// Returns a reference into the store, so a caller must not keep it across a reconnect or a probe,
// which replace the lists.
const std::vector<mitv::Source>& Store::sources() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lan.link ? lan.inputs : shown().ddcInputs;
}

std::string Store::inputChannel() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  return lan.link ? "局域网" : "DDC/CI";
}

int Store::volumeMaximum() const {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // The LAN volume always runs from 0 to 100, whatever maximum DDC reports.
  if (lan.link && lan.lanVolume) return 100;
  return shown().maximumOf(kVolume);
}

void Store::setVolume(MonitorState& st, double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (&st == &shown()) {
    setVolume(percent);
    return;
  }
  if (!st.ddcVolume) return;
  double p = clamp(percent, 0, 100);
  // Comes before `st.volume` changes, since it records the old level for a failed write to return
  // to.
  rememberActual(st, kVolume, st.maximumOf(kVolume), st.volume);
  st.volume = p;
  setDDC(st, kVolume, p);
}

void Store::setVolume(double percent) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!lan.hasVolume) return;
  double p = clamp(percent, 0, 100);
  // A LAN volume read already under way was taken before this change; the new revision makes
  // finishVolumeRead drop it.
  ++lan.volumeRevision;
  rememberActual(shown(), kVolume, volumeMaximum(), lan.volume);
  lan.volume = p;
  if (lan.link && lan.lanVolume) {
    int t = roundHalfAway(p);
    beginAdjustment(shown(), kVolume, t, 100);
    // Stored before chaseVolume, so both a new chase and a running one find the new target. The
    // remote works in whole steps, so 42.5 percent is chased as 43.
    lan.volumeTarget.store(t);
    chaseVolume();
    return;
  }
  setDDC(kVolume, p);
}

void Store::chaseVolume() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // A running chase reads the target before every press and follows it.
  if (!lan.link || lan.chasing) return;
  lan.chasing = true;
  std::string identity = monitor.id();
  uint64_t net = lan.networkGeneration.load();
  // Only a fallback, reported if the chase cannot get a first reading.
  int start = lan.deviceVolume;
  uint64_t gen = generation;
  std::shared_ptr<const mitv::Link> by = lan.link;
  env.background.start([this, identity, net, start, gen, by] {
    ChaseResult r = chaseVolumeSteps(
        start, [this] { return lan.volumeTarget.load(); }, [this, net] { return lan.networkGeneration.load() != net; },
        [by](std::string_view key) { return by->press(key); }, [by] { return by->volume(); });
    // Whatever made it stale has already cleared `chasing`.
    if (r.stale) return;
    post([this, r, identity, net, gen, by] {
      if (!matches(gen, identity) || lan.networkGeneration.load() != net || lan.link != by) return;
      // Cleared before the call below, which would otherwise return at once and leave the new
      // target unserved.
      lan.chasing = false;
      ++lan.volumeRevision;
      lan.deviceVolume = r.reading;
      // A chase that ended at 40 for a target of 40 starts again from there if the slider has
      // since gone to 55. The adjustment stays pending until a chase ends with its target
      // unchanged.
      if (lan.volumeTarget.load() != r.target) {
        // The slider moved after the chase last looked.
        chaseVolume();
        return;
      }
      finishLANAdjustment(r.reading, r.failed);
    });
  });
}

void Store::readVolume() {
  CHECK_ON_SEQUENCE(sequenceChecker);
  if (!lan.link) return;
  std::string identity = monitor.id();
  uint64_t net = lan.networkGeneration.load();
  uint64_t gen = generation;
  // Captured so that a slider move or a finished chase during the read makes its answer outdated.
  uint64_t revision = lan.volumeRevision;
  std::shared_ptr<const mitv::Link> from = lan.link;
  env.background.start([this, identity, net, gen, revision, from] {
    base::Result<int> reading = from->volume();
    post([this, identity, net, gen, revision, from, reading = std::move(reading)] {
      finishVolumeRead(gen, identity, net, revision, from, reading);
    });
  });
}

void Store::finishVolumeRead(uint64_t capturedGeneration, const std::string& identity, uint64_t capturedNetwork,
                             uint64_t capturedRevision, const std::shared_ptr<const mitv::Link>& from,
                             base::Result<int> reading) {
  CHECK_ON_SEQUENCE(sequenceChecker);
  // Any of these means that the reading is older than what the panel shows. During a chase the
  // slider holds the target, which a level read midway would overwrite.
  if (!matches(capturedGeneration, identity) || lan.networkGeneration.load() != capturedNetwork || lan.link != from ||
      lan.volumeRevision != capturedRevision || lan.chasing)
    return;
  if (!reading) {
    lan.hasVolume = false;
    // Gives the volume up to DDC but keeps the link, so inputs still switch over the LAN. As
    // panelOpened reads again while the link is there, a later good reading brings the LAN volume
    // back.
    lan.lanVolume = false;
    notice = "无法读取局域网音量：" + reading.error().message();
    refreshDDC();
    return;
  }
  lan.hasVolume = true;
  lan.lanVolume = true;
  lan.deviceVolume = *reading;
  lan.volume = *reading;
  observeActual(shown(), kVolume, *reading, 100);
}

}  // namespace app

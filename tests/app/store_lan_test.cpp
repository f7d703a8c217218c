/*
 * Checks how the store drives a TV's volume and input source over the local network, and when it
 * falls back to the monitor's own DDC/CI. The table-driven test runs chaseVolumeSteps against
 * lambdas acting as the device, with no store involved. The StoreLan tests run a whole store
 * against a FakeTv: startOnA enables the remote, connectTo sets up the device and tries to link,
 * and drain() lets the started work finish. Checks placed before a drain() see what the store does
 * at once, those after it see the outcome.
 */
#include <algorithm>
#include <vector>

#include "support/fake_tv.h"
#include "store_fixture.h"

namespace app {
namespace {

// ---- the chase on its own ---------------------------------------------------

// A device in memory for chaseVolumeSteps: its volume moves by `step` per
// press unless it ignores presses.
struct ChaseCase {
  const char* name;
  int start;   // what the store last saw
  int device;  // what the device reads at the start
  int step;
  // Needs at least one entry, because the test clamps its index to size() - 1, which would wrap on
  // an empty vector.
  std::vector<int64_t> targets;  // target() answers in turn; the last repeats
  bool ignores = false;
  bool readFails = false;
  bool pressFails = false;
  // -1 means the run is never stale, 0 means it is stale from the first question.
  int staleAfterPresses = -1;  // stale() turns true after this many presses
  // The last reading the chase accepted, or `start` if it accepted none: 33 both when the first
  // read fails and when the device reads 140.
  int wantReading;
  int64_t wantTarget;
  bool wantFailed;
  bool wantStale;
  // Counts attempts, so a press that returns an error or that the device ignores is included.
  int wantPresses;
};

// Designated initializers must follow the order in which the fields are declared, so reordering
// ChaseCase means reordering these rows. In the row whose target turns, the net move is one down
// (40 to 39) in 7 presses, which can only be three up to 43 and four down to 39.
const ChaseCase kChaseCases[] = {
    {.name = "step 1, 40 to 45",
     .start = 40,
     .device = 40,
     .step = 1,
     .targets = {45},
     .wantReading = 45,
     .wantTarget = 45,
     .wantFailed = false,
     .wantStale = false,
     .wantPresses = 5},
    {.name = "step 2, 40 to 41 ends past the target",
     .start = 40,
     .device = 40,
     .step = 2,
     .targets = {41},
     .wantReading = 42,
     .wantTarget = 41,
     .wantFailed = false,
     .wantStale = false,
     .wantPresses = 1},
    {.name = "down, 40 to 37",
     .start = 40,
     .device = 40,
     .step = 1,
     .targets = {37},
     .wantReading = 37,
     .wantTarget = 37,
     .wantFailed = false,
     .wantStale = false,
     .wantPresses = 3},
    {.name = "already there",
     .start = 30,
     .device = 40,
     .step = 1,
     .targets = {40},
     .wantReading = 40,
     .wantTarget = 40,
     .wantFailed = false,
     .wantStale = false,
     .wantPresses = 0},
    {.name = "ignores presses",
     .start = 40,
     .device = 40,
     .step = 1,
     .targets = {45},
     .ignores = true,
     .wantReading = 40,
     .wantTarget = 45,
     .wantFailed = true,
     .wantStale = false,
     .wantPresses = 1},
    {.name = "first read fails",
     .start = 33,
     .device = 40,
     .step = 1,
     .targets = {45},
     .readFails = true,
     .wantReading = 33,
     .wantTarget = 45,
     .wantFailed = true,
     .wantStale = false,
     .wantPresses = 0},
    {.name = "reading out of range",
     .start = 33,
     .device = 140,
     .step = 1,
     .targets = {45},
     .wantReading = 33,
     .wantTarget = 45,
     .wantFailed = true,
     .wantStale = false,
     .wantPresses = 0},
    {.name = "press fails",
     .start = 40,
     .device = 40,
     .step = 1,
     .targets = {45},
     .pressFails = true,
     .wantReading = 40,
     .wantTarget = 45,
     .wantFailed = true,
     .wantStale = false,
     .wantPresses = 1},
    {.name = "the target turns mid-chase",
     .start = 40,
     .device = 40,
     .step = 1,
     .targets = {45, 45, 45, 45, 39},
     .wantReading = 39,
     .wantTarget = 39,
     .wantFailed = false,
     .wantStale = false,
     .wantPresses = 7},
    {.name = "stale at the start",
     .start = 40,
     .device = 40,
     .step = 1,
     .targets = {45},
     .staleAfterPresses = 0,
     .wantReading = 40,
     .wantTarget = 45,
     .wantFailed = false,
     .wantStale = true,
     .wantPresses = 0},
    {.name = "stale after one press",
     .start = 40,
     .device = 40,
     .step = 1,
     .targets = {45},
     .staleAfterPresses = 1,
     .wantReading = 40,
     .wantTarget = 45,
     .wantFailed = false,
     .wantStale = true,
     .wantPresses = 1},
};

// Each row gets fresh counters and a fresh device volume. That volume begins at `device`, not
// `start`, so the "already there" row (30 against 40) shows that the chase goes by its first read
// and not by what the store last saw.
TEST(ChaseVolumeSteps, Cases) {
  for (const ChaseCase& c : kChaseCases) {
    int volume = c.device, presses = 0, reads = 0;
    size_t asked = 0;
    // Each call uses up one answer until the last, which then repeats. The number of times the
    // chase asks therefore decides when a changing target takes effect.
    auto target = [&] { return c.targets[std::min(asked++, c.targets.size() - 1)]; };
    auto stale = [&] { return c.staleAfterPresses >= 0 && presses >= c.staleAfterPresses; };
    auto press = [&](std::string_view key) {
      ++presses;
      // A failing press is counted but leaves the volume alone, as a device that never received
      // the key would.
      if (c.pressFails) return base::Error::make("mitv: no answer");
      // Any key other than "volumeup" lowers the volume, so the down rows do not check the key's
      // exact name.
      if (!c.ignores) volume += key == "volumeup" ? c.step : -c.step;
      return base::Error();
    };
    auto read = [&]() -> base::Result<int> {
      ++reads;
      if (c.readFails) return base::Error::make("mitv: no answer");
      return volume;
    };
    ChaseResult r = chaseVolumeSteps(c.start, target, stale, press, read);
    EXPECT_EQ(r.reading, c.wantReading) << c.name;
    EXPECT_EQ(r.target, c.wantTarget) << c.name;
    EXPECT_EQ(r.failed, c.wantFailed) << c.name;
    EXPECT_EQ(r.stale, c.wantStale) << c.name;
    EXPECT_EQ(presses, c.wantPresses) << c.name;
    // A run that fails or goes stale may stop between a press and its read, so those rows are left
    // out. The row that ignores presses stays in: one press and two reads, the second of which
    // shows that nothing moved.
    if (!c.wantStale && !c.readFails && !c.pressFails) {
      EXPECT_EQ(reads, presses + 1) << c.name << ": one read per press, and one first";
    }
  }
}

// ---- the store against a fake device ------------------------------------

class StoreLan : public StoreTest {
 protected:
  // Runs before tv_ and port_ are destroyed, so work still under way finishes while the fake
  // device exists. The check on s_ covers a test that ends without having a store.
  ~StoreLan() override {
    if (s_) drain();
  }

  // Leaves the remote enabled but not linked, since networkChanged() does not connect by itself.
  // Anything the monitors should answer at the start has to be set before this call.
  void startOnA() {
    attach(0, true);
    attach(1);
    start();
    drain();
    s_->prefs.networkEnabled = true;
    s_->networkChanged();
  }

  // Sets the device's answers before connecting, as the connection reads them. It does not assert
  // success, because tests that expect a refusal use it too; callers check lan.link themselves.
  void connectTo(std::vector<mitv::Source> sources, int volume) {
    tv_.setSources(std::move(sources));
    tv_.setVolume(volume, 100);
    s_->prefs.networkHost = tv_.host();
    s_->networkChanged();
    s_->connect();
    drain();
  }

  // Counts since the fake was created, so a test with several rounds must compare the value before
  // and after. The requests are held in a local so that both iterators belong to the same vector.
  size_t presses() const {
    auto all = tv_.requests();
    return std::count_if(all.begin(), all.end(),
                         [](const std::string& r) { return r.find("keyevent") != std::string::npos; });
  }

  // Must stay above port_, whose initializer calls tv_.port(): members are initialized in the
  // order they are declared.
  support::FakeTv tv_;
  mitv::ScopedPortForTesting port_{tv_.port()};
};

// The disabled row has a valid address, so the switch alone stops it, and silently. The others are
// enabled and expect the notice asking for a valid address: surrounding spaces are not trimmed,
// and a leading zero, a zone suffix or a host name is refused.
TEST_F(StoreLan, ConnectIsRefusedBeforeAnyRequest) {
  struct {
    const char* host;
    bool enabled;
    const char* wantNotice;
  } cases[] = {
      {"127.0.0.1", false, ""},
      {"", true, "请输入有效 IP 地址"},
      {"127.0.0.1 ", true, "请输入有效 IP 地址"},
      {" 127.0.0.1", true, "请输入有效 IP 地址"},
      {"127.0.0.01", true, "请输入有效 IP 地址"},
      {"fe80::1%eth0", true, "请输入有效 IP 地址"},
      {"tv.local", true, "请输入有效 IP 地址"},
  };
  startOnA();
  for (const auto& c : cases) {
    s_->prefs.networkEnabled = c.enabled;
    s_->prefs.networkHost = c.host;
    s_->notice.clear();
    s_->connect();
    EXPECT_EQ(s_->notice.text, c.wantNotice) << "'" << c.host << "'";
    EXPECT_FALSE(s_->lan.detecting) << "'" << c.host << "'";
    // Gives a connection started by mistake the chance to complete, so that the link check and the
    // request count at the end would catch it.
    drain();
    EXPECT_FALSE(s_->lan.link) << "'" << c.host << "'";
  }
  EXPECT_EQ(tv_.requestCount(), 0u);
}

// The host is the fake's own address, so an unwanted connection would succeed and show up in both
// checks.
TEST_F(StoreLan, TurningTheRemoteOnDoesNotConnect) {
  startOnA();
  s_->prefs.networkHost = tv_.host();
  s_->networkChanged();
  drain();
  EXPECT_FALSE(s_->lan.link);
  EXPECT_EQ(tv_.requestCount(), 0u);
}

// One row answers with an empty list, the other has a source but fails its requests. Both must end
// with the same notice, no link, and inputs still going over DDC/CI.
TEST_F(StoreLan, ADeviceWithoutSourcesIsNotConnected) {
  struct {
    const char* name;
    std::vector<mitv::Source> sources;
    bool fails;
  } cases[] = {
      {"no source", {}, false},
      {"sources unreadable", {{1, "HDMI 1"}}, true},
  };
  startOnA();
  for (const auto& c : cases) {
    tv_.fail(c.fails ? support::FakeTv::Failure::kStatus : support::FakeTv::Failure::kNone);
    s_->notice.clear();
    connectTo(c.sources, 40);
    EXPECT_EQ(s_->notice.text, "连接失败：请检查 IP 和遥控设置") << c.name;
    EXPECT_FALSE(s_->lan.link) << c.name;
    EXPECT_FALSE(s_->lan.detecting) << c.name;
    EXPECT_EQ(s_->inputChannelOf(s_->shown()), "DDC/CI") << c.name;
  }
}

TEST_F(StoreLan, AConnectionShowsTheDeviceSourcesByIdAndItsVolume) {
  startOnA();
  // An id that is not among the device's sources below, so finding it unchanged later proves that
  // connecting did not overwrite it.
  s_->lan.input = 7;
  // Cleared so that the check at the end can only be met by something the connection changed.
  s_->dirty = false;
  s_->prefs.networkHost = tv_.host();
  s_->connect();
  EXPECT_TRUE(s_->lan.detecting);
  drain();
  // The ids arrive as 3, 1, 2 and are expected back as 1, 2, 3, so the order comes from the store
  // and not from the device.
  connectTo({{3, "HDMI 3"}, {1, "HDMI 1"}, {2, "HDMI 2"}}, 40);
  ASSERT_TRUE(s_->lan.link);
  EXPECT_FALSE(s_->lan.detecting);
  EXPECT_EQ(s_->notice.text, "");
  std::vector<int64_t> ids;
  for (const auto& src : s_->sourcesOf(s_->shown())) ids.push_back(src.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(s_->inputChannelOf(s_->shown()), "局域网");
  EXPECT_EQ(s_->inputOf(s_->shown()), 7) << "the device is not asked for its source";
  EXPECT_TRUE(s_->lan.lanVolume);
  EXPECT_TRUE(s_->volumeOf(s_->shown()).available);
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 40);
  EXPECT_EQ(s_->lan.deviceVolume, 40);
  EXPECT_EQ(s_->volumeOf(s_->shown()).maximum, 100);
  EXPECT_EQ(s_->prefs.networkMonitor, kIdA);
  EXPECT_TRUE(s_->dirty);
}

// Sources alone are enough for a link; volume is decided separately. The monitor's 30 differs from
// the 40 passed to connectTo, so the percent tells which of the two is shown. With neither volume
// readable the link stays and the volume is unavailable.
TEST_F(StoreLan, ADeviceThatAnswersSourcesButNotVolumeFallsBackToDdc) {
  struct {
    const char* name;
    bool monitorHasVolume;
  } cases[] = {{"monitor volume", true}, {"no monitor volume", false}};
  for (const auto& c : cases) {
    if (c.monitorHasVolume) {
      answer(kIdA, kVolume, 30, 100);
    } else {
      answer(kIdA, kVolume, 0, 0, false);
    }
    if (!s_) {
      startOnA();
    } else {
      s_->detect();
      drain();
      s_->prefs.networkEnabled = true;
    }
    // Has to come before connectTo, so that the volume request fails during the connection while
    // the sources still answer.
    tv_.script("getvolume", "{\"msg\":\"error\"}", 500);
    connectTo({{1, "HDMI 1"}}, 40);
    ASSERT_TRUE(s_->lan.link) << c.name;
    EXPECT_EQ(s_->inputChannelOf(s_->shown()), "局域网") << c.name;
    EXPECT_FALSE(s_->lan.lanVolume) << c.name;
    EXPECT_EQ(s_->volumeOf(s_->shown()).available, c.monitorHasVolume) << c.name;
    if (c.monitorHasVolume) {
      EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 30) << c.name;
      EXPECT_EQ(s_->volumeOf(s_->shown()).maximum, 100) << c.name;
    }
  }
}

// The monitor has no volume of its own here, so a volume still available after the edit could only
// be left over from the link. There is no drain() after networkChanged(): the link must be gone
// when it returns.
TEST_F(StoreLan, EditingTheAddressDropsTheLink) {
  answer(kIdA, kVolume, 0, 0, false);
  startOnA();
  s_->shown().ddcInputs = {{0x0F, "DisplayPort 1"}};
  connectTo({{1, "HDMI 1"}}, 40);
  ASSERT_TRUE(s_->lan.link);
  s_->prefs.networkHost = "127.0.0.2";
  s_->networkChanged();
  EXPECT_FALSE(s_->lan.link);
  EXPECT_FALSE(s_->volumeOf(s_->shown()).available);
  EXPECT_FALSE(s_->lan.lanVolume);
  EXPECT_EQ(s_->inputChannelOf(s_->shown()), "DDC/CI");
  ASSERT_EQ(s_->sourcesOf(s_->shown()).size(), 1u);
  EXPECT_EQ(s_->sourcesOf(s_->shown())[0].name, "DisplayPort 1");
}

// The device reads 40 and the monitor 30, so a percent of 30 at the end can only be the monitor's.
TEST_F(StoreLan, SwitchingTheRemoteOffBringsTheMonitorVolumeBack) {
  answer(kIdA, kVolume, 30, 100);
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  ASSERT_TRUE(s_->lan.lanVolume);
  s_->prefs.networkEnabled = false;
  s_->networkChanged();
  drain();
  EXPECT_TRUE(s_->volumeOf(s_->shown()).available);
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 30);
}

// From 40 with step 2, a target of 41 ends at 42 after one press, which counts as differing and
// reports 42. With presses ignored, one press and two reads make three requests, and the slider
// goes back from 45 to 40.
TEST_F(StoreLan, TheChaseThroughTheStore) {
  struct {
    const char* name;
    int step;
    bool ignores;
    double target;
    size_t wantPresses;
    int wantReading;
    Outcome wantOutcome;
  } cases[] = {
      {"step 1", 1, false, 45, 5, 45, Outcome::kApplied},
      {"step 2", 2, false, 41, 1, 42, Outcome::kDiffers},
      {"ignores presses", 1, true, 45, 1, 40, Outcome::kFailed},
  };
  startOnA();
  for (const auto& c : cases) {
    tv_.setVolumeStep(c.step);
    tv_.ignorePresses(c.ignores ? -1 : 0);
    connectTo({{1, "HDMI 1"}}, 40);
    ASSERT_TRUE(s_->lan.lanVolume) << c.name;
    // Taken after connecting, whose own requests must not count. Five presses then mean 2 * 5 + 1
    // = 11 requests.
    size_t before = tv_.requestCount(), pressesBefore = presses();
    s_->setVolume(s_->shown(), c.target);
    EXPECT_TRUE(s_->lan.chasing) << c.name;
    EXPECT_TRUE(s_->feedbackOf(s_->shown(), kVolume).pending) << c.name;
    drain();
    EXPECT_FALSE(s_->lan.chasing) << c.name;
    EXPECT_EQ(presses() - pressesBefore, c.wantPresses) << c.name;
    EXPECT_EQ(tv_.requestCount() - before, 2 * c.wantPresses + 1) << c.name << ": a read per press and one first";
    EXPECT_EQ(s_->lan.deviceVolume, c.wantReading) << c.name;
    EXPECT_EQ(s_->feedbackOf(s_->shown(), kVolume).outcome, c.wantOutcome) << c.name;
    if (c.wantOutcome == Outcome::kDiffers) {
      EXPECT_EQ(s_->feedbackOf(s_->shown(), kVolume).percent, c.wantReading) << c.name;
    }
    EXPECT_EQ(s_->volumeOf(s_->shown()).percent, c.ignores ? 40 : c.wantReading) << c.name;
  }
}

// The second target lies on the other side of the starting 40, so the chase has to turn round. An
// unchanged count of running tasks shows that no second chase was started for it.
TEST_F(StoreLan, ADragDuringAChaseTurnsTheRunningChase) {
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  s_->setVolume(s_->shown(), 60);
  size_t running = background_.running();  // the chase
  s_->setVolume(s_->shown(), 38);
  // The chase cannot end before the main loop takes its result.
  EXPECT_EQ(background_.running(), running);
  // The target is shared with the running chase, which takes up the new value from here.
  EXPECT_EQ(s_->lan.volumeTarget.load(), 38);
  drain();
  EXPECT_EQ(tv_.volume(), 38);
  EXPECT_EQ(s_->lan.deviceVolume, 38);
  EXPECT_EQ(s_->feedbackOf(s_->shown(), kVolume).outcome, Outcome::kApplied);
}

TEST_F(StoreLan, AMonitorSwitchDropsAChaseOrAConnectionSilently) {
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  s_->setVolume(s_->shown(), 60);
  // No drain() comes before the switch, so the chase has not delivered its result yet. That result
  // must then be dropped without a notice or any feedback.
  s_->selectMonitor(kIdB);
  drain();
  EXPECT_EQ(s_->notice.text, "");
  EXPECT_FALSE(s_->lan.link);
  EXPECT_FALSE(s_->lan.chasing);
  EXPECT_EQ(s_->feedbackOf(s_->shown(), kVolume).outcome, Outcome::kNone);
  EXPECT_EQ(s_->lan.deviceVolume, 0);

  // connect() does nothing while the remote is disabled, so it is enabled explicitly before the
  // same check is made on an unfinished connection.
  s_->prefs.networkEnabled = true;
  s_->connect();
  EXPECT_TRUE(s_->lan.detecting);
  s_->selectMonitor(kIdA);
  drain();
  EXPECT_EQ(s_->notice.text, "");
  EXPECT_FALSE(s_->lan.link);
  EXPECT_FALSE(s_->lan.detecting);
}

// Each row makes one condition wrong and keeps the rest current, so every guard is tested on its
// own. A reading that slipped through would show 70 instead of 40.
TEST_F(StoreLan, StaleVolumeReadingsAreIgnored) {
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  // Same host but a separate object: a reading must belong to the very link in use, not merely to
  // the same address.
  auto other = std::make_shared<const mitv::Link>(mitv::Link(tv_.host()));
  struct {
    const char* name;
    uint64_t generation, network, revision;
    std::string identity;
    bool otherLink, chasing;
  } cases[] = {
      {"generation", 1, 0, 0, kIdA, false, false},  {"identity", 0, 0, 0, kIdB, false, false},
      {"network", 0, 1, 0, kIdA, false, false},     {"revision: the slider moved", 0, 0, 1, kIdA, false, false},
      {"another link", 0, 0, 0, kIdA, true, false}, {"a chase runs", 0, 0, 0, kIdA, false, true},
  };
  for (const auto& c : cases) {
    s_->lan.chasing = c.chasing;
    s_->finishVolumeRead({.selection = s_->generation - c.generation,
                          .identity = c.identity,
                          .network = s_->lan.networkGeneration.load() - c.network},
                         s_->lan.volumeRevision - c.revision, c.otherLink ? other : s_->lan.link, 70);
    EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 40) << c.name;
    EXPECT_EQ(s_->lan.deviceVolume, 40) << c.name;
    s_->lan.chasing = false;
  }
  // The same reading with nothing out of date is accepted, which shows that the rows above were
  // refused for their mismatch.
  s_->finishVolumeRead(s_->lanTicket(), s_->lan.volumeRevision, s_->lan.link, 70);
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 70);
  EXPECT_EQ(s_->lan.deviceVolume, 70);
}

TEST_F(StoreLan, VolumeReadOnOpening) {
  answer(kIdA, kVolume, 30, 100);
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  // Changed behind the store's back, so 55 can only appear if opening the panel reads the device
  // again.
  tv_.setVolume(55, 100);
  s_->panelOpened();
  drain();
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 55);
  EXPECT_TRUE(s_->lan.lanVolume);

  tv_.fail(support::FakeTv::Failure::kStatus);
  s_->panelOpened();
  drain();
  // rfind with position 0 matches only at the start of the text, so the rest of the error message
  // is left open.
  EXPECT_EQ(s_->notice.text.rfind("无法读取局域网音量：mitv: ", 0), 0u) << s_->notice.text;
  EXPECT_FALSE(s_->lan.lanVolume);
  EXPECT_TRUE(s_->volumeOf(s_->shown()).available) << "the monitor's own volume";
  EXPECT_EQ(s_->volumeOf(s_->shown()).percent, 30);
}

TEST_F(StoreLan, InputsOverTheLan) {
  startOnA();
  connectTo({{1, "HDMI 1"}, {2, "HDMI 2"}}, 40);
  int64_t before = s_->lan.input;
  s_->selectInput(s_->shown(), 9, "AV");
  EXPECT_EQ(s_->inputOf(s_->shown()), before) << "not a source of the device";
  s_->selectInput(s_->shown(), 2, "HDMI 2");
  // Checked before drain(): the chosen input shows at once, before the device has answered.
  EXPECT_EQ(s_->inputOf(s_->shown()), 2);
  drain();
  EXPECT_EQ(tv_.selectedSource(), 2);
  EXPECT_EQ(s_->notice.text, "");

  tv_.fail(support::FakeTv::Failure::kStatus);
  s_->selectInput(s_->shown(), 1, "HDMI 1");
  drain();
  EXPECT_EQ(s_->notice.text, "切换到 HDMI 1 失败：显示器没有响应");
  // After a failed switch over the network the input on show stays the requested one; it does not
  // return to 2.
  EXPECT_EQ(s_->inputOf(s_->shown()), 1);
}

TEST_F(StoreLan, InputsOverDdcWithoutALink) {
  // Set before startOnA, because the store reads the string when it starts. The group 60(0F 11)
  // lists two values, hence the two sources below.
  with(kIdA, [](auto& st) { st.capabilities = "(vcp(10 60(0F 11) 62))"; });
  startOnA();
  ASSERT_EQ(s_->sourcesOf(s_->shown()).size(), 2u);
  s_->selectInput(s_->shown(), 0x11, "HDMI 1");
  EXPECT_EQ(s_->inputOf(s_->shown()), 0x11);
  auto st = monitorFor(kIdA);
  // Waits until the write reaches the monitor and searches the whole list, so other writes before
  // or after it do not matter.
  EXPECT_TRUE(runUntil([&] {
    auto w = st->written();
    return std::find(w.begin(), w.end(), std::pair<uint8_t, int64_t>{kInput, 0x11}) != w.end();
  }));
  EXPECT_EQ(tv_.requestCount(), 0u);
}

}  // namespace
}  // namespace app

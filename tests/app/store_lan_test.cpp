#include <algorithm>
#include <vector>

#include "support/fake_tv.h"
#include "store_fixture.h"

namespace app {
namespace {

// ---- the chase on its own ---------------------------------------------------

// A device in memory for chaseVolumeSteps: its volume moves by `step` per
// press unless it ignores presses.
struct chaseCase {
  const char* name;
  int start;                  // what the store last saw
  int device;                 // what the device reads at the start
  int step;
  std::vector<int64_t> targets;  // target() answers in turn; the last repeats
  bool ignores = false;
  bool readFails = false;
  bool pressFails = false;
  int staleAfterPresses = -1;  // stale() turns true after this many presses
  int wantReading;
  int64_t wantTarget;
  bool wantFailed;
  bool wantStale;
  int wantPresses;
};

const chaseCase chaseCases[] = {
    {.name = "step 1, 40 to 45", .start = 40, .device = 40, .step = 1, .targets = {45},
     .wantReading = 45, .wantTarget = 45, .wantFailed = false, .wantStale = false, .wantPresses = 5},
    {.name = "step 2, 40 to 41 ends past the target", .start = 40, .device = 40, .step = 2, .targets = {41},
     .wantReading = 42, .wantTarget = 41, .wantFailed = false, .wantStale = false, .wantPresses = 1},
    {.name = "down, 40 to 37", .start = 40, .device = 40, .step = 1, .targets = {37},
     .wantReading = 37, .wantTarget = 37, .wantFailed = false, .wantStale = false, .wantPresses = 3},
    {.name = "already there", .start = 30, .device = 40, .step = 1, .targets = {40},
     .wantReading = 40, .wantTarget = 40, .wantFailed = false, .wantStale = false, .wantPresses = 0},
    {.name = "ignores presses", .start = 40, .device = 40, .step = 1, .targets = {45}, .ignores = true,
     .wantReading = 40, .wantTarget = 45, .wantFailed = true, .wantStale = false, .wantPresses = 1},
    {.name = "first read fails", .start = 33, .device = 40, .step = 1, .targets = {45}, .readFails = true,
     .wantReading = 33, .wantTarget = 45, .wantFailed = true, .wantStale = false, .wantPresses = 0},
    {.name = "reading out of range", .start = 33, .device = 140, .step = 1, .targets = {45},
     .wantReading = 33, .wantTarget = 45, .wantFailed = true, .wantStale = false, .wantPresses = 0},
    {.name = "press fails", .start = 40, .device = 40, .step = 1, .targets = {45}, .pressFails = true,
     .wantReading = 40, .wantTarget = 45, .wantFailed = true, .wantStale = false, .wantPresses = 1},
    {.name = "the target turns mid-chase", .start = 40, .device = 40, .step = 1, .targets = {45, 45, 45, 45, 39},
     .wantReading = 39, .wantTarget = 39, .wantFailed = false, .wantStale = false, .wantPresses = 7},
    {.name = "stale at the start", .start = 40, .device = 40, .step = 1, .targets = {45}, .staleAfterPresses = 0,
     .wantReading = 40, .wantTarget = 45, .wantFailed = false, .wantStale = true, .wantPresses = 0},
    {.name = "stale after one press", .start = 40, .device = 40, .step = 1, .targets = {45}, .staleAfterPresses = 1,
     .wantReading = 40, .wantTarget = 45, .wantFailed = false, .wantStale = true, .wantPresses = 1},
};

TEST(ChaseVolumeSteps, Cases) {
  for (const chaseCase& c : chaseCases) {
    int volume = c.device, presses = 0, reads = 0;
    size_t asked = 0;
    auto target = [&] { return c.targets[std::min(asked++, c.targets.size() - 1)]; };
    auto stale = [&] { return c.staleAfterPresses >= 0 && presses >= c.staleAfterPresses; };
    auto press = [&](std::string_view key) {
      ++presses;
      if (c.pressFails) return base::Error::New("mitv: no answer");
      if (!c.ignores) volume += key == "volumeup" ? c.step : -c.step;
      return base::Error();
    };
    auto read = [&]() -> base::Result<int> {
      ++reads;
      if (c.readFails) return base::Error::New("mitv: no answer");
      return volume;
    };
    chaseResult r = chaseVolumeSteps(c.start, target, stale, press, read);
    EXPECT_EQ(r.reading, c.wantReading) << c.name;
    EXPECT_EQ(r.target, c.wantTarget) << c.name;
    EXPECT_EQ(r.failed, c.wantFailed) << c.name;
    EXPECT_EQ(r.stale, c.wantStale) << c.name;
    EXPECT_EQ(presses, c.wantPresses) << c.name;
    if (!c.wantStale && !c.readFails && !c.pressFails) {
      EXPECT_EQ(reads, presses + 1) << c.name << ": one read per press, and one first";
    }
  }
}

// ---- the store against a fake device ------------------------------------

class StoreLan : public StoreTest {
 protected:
  ~StoreLan() override {
    if (s) drain();
  }

  void startOnA() {
    attach(0, true);
    attach(1);
    start();
    drain();
    s->prefs.NetworkEnabled = true;
    s->networkChanged();
  }

  void connectTo(std::vector<mitv::Source> sources, int volume) {
    tv.SetSources(std::move(sources));
    tv.SetVolume(volume, 100);
    s->prefs.NetworkHost = tv.host();
    s->networkChanged();
    s->connect();
    drain();
  }

  size_t presses() const {
    auto all = tv.requests();
    return std::count_if(all.begin(), all.end(),
                         [](const std::string& r) { return r.find("keyevent") != std::string::npos; });
  }

  support::FakeTv tv;
  mitv::ScopedPortForTesting port{tv.port()};
};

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
    s->prefs.NetworkEnabled = c.enabled;
    s->prefs.NetworkHost = c.host;
    s->notice.clear();
    s->connect();
    EXPECT_EQ(s->notice, c.wantNotice) << "'" << c.host << "'";
    EXPECT_FALSE(s->detecting) << "'" << c.host << "'";
    drain();
    EXPECT_FALSE(s->link) << "'" << c.host << "'";
  }
  EXPECT_EQ(tv.requestCount(), 0u);
}

TEST_F(StoreLan, TurningTheRemoteOnDoesNotConnect) {
  startOnA();
  s->prefs.NetworkHost = tv.host();
  s->networkChanged();
  drain();
  EXPECT_FALSE(s->link);
  EXPECT_EQ(tv.requestCount(), 0u);
}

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
    tv.Fail(c.fails ? support::FakeTv::Failure::kStatus : support::FakeTv::Failure::kNone);
    s->notice.clear();
    connectTo(c.sources, 40);
    EXPECT_EQ(s->notice, "连接失败：请检查 IP 和遥控设置") << c.name;
    EXPECT_FALSE(s->link) << c.name;
    EXPECT_FALSE(s->detecting) << c.name;
    EXPECT_EQ(s->inputChannel(), "DDC/CI") << c.name;
  }
}

TEST_F(StoreLan, AConnectionShowsTheDeviceSourcesByIdAndItsVolume) {
  startOnA();
  s->input = 7;
  s->dirty = false;
  s->prefs.NetworkHost = tv.host();
  s->connect();
  EXPECT_TRUE(s->detecting);
  drain();
  connectTo({{3, "HDMI 3"}, {1, "HDMI 1"}, {2, "HDMI 2"}}, 40);
  ASSERT_TRUE(s->link);
  EXPECT_FALSE(s->detecting);
  EXPECT_EQ(s->notice, "");
  std::vector<int64_t> ids;
  for (const auto& src : s->sources()) ids.push_back(src.ID);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(s->inputChannel(), "局域网");
  EXPECT_EQ(s->input, 7) << "the device is not asked for its source";
  EXPECT_TRUE(s->lanVolume);
  EXPECT_TRUE(s->hasVolume);
  EXPECT_EQ(s->volume, 40);
  EXPECT_EQ(s->deviceVolume, 40);
  EXPECT_EQ(s->volumeMaximum(), 100);
  EXPECT_EQ(s->prefs.NetworkMonitor, kIdA);
  EXPECT_TRUE(s->dirty);
}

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
    if (!s) {
      startOnA();
    } else {
      s->detect();
      drain();
      s->prefs.NetworkEnabled = true;
    }
    tv.Script("getvolume", "{\"msg\":\"error\"}", 500);
    connectTo({{1, "HDMI 1"}}, 40);
    ASSERT_TRUE(s->link) << c.name;
    EXPECT_EQ(s->inputChannel(), "局域网") << c.name;
    EXPECT_FALSE(s->lanVolume) << c.name;
    EXPECT_EQ(s->hasVolume, c.monitorHasVolume) << c.name;
    if (c.monitorHasVolume) {
      EXPECT_EQ(s->volume, 30) << c.name;
      EXPECT_EQ(s->volumeMaximum(), 100) << c.name;
    }
  }
}

TEST_F(StoreLan, EditingTheAddressDropsTheLink) {
  answer(kIdA, kVolume, 0, 0, false);
  startOnA();
  s->ddcInputs = {{0x0F, "DisplayPort 1"}};
  connectTo({{1, "HDMI 1"}}, 40);
  ASSERT_TRUE(s->link);
  s->prefs.NetworkHost = "127.0.0.2";
  s->networkChanged();
  EXPECT_FALSE(s->link);
  EXPECT_FALSE(s->hasVolume);
  EXPECT_FALSE(s->lanVolume);
  EXPECT_EQ(s->inputChannel(), "DDC/CI");
  ASSERT_EQ(s->sources().size(), 1u);
  EXPECT_EQ(s->sources()[0].Name, "DisplayPort 1");
}

TEST_F(StoreLan, SwitchingTheRemoteOffBringsTheMonitorVolumeBack) {
  answer(kIdA, kVolume, 30, 100);
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  ASSERT_TRUE(s->lanVolume);
  s->prefs.NetworkEnabled = false;
  s->networkChanged();
  drain();
  EXPECT_TRUE(s->hasVolume);
  EXPECT_EQ(s->volume, 30);
}

TEST_F(StoreLan, TheChaseThroughTheStore) {
  struct {
    const char* name;
    int step;
    bool ignores;
    double target;
    size_t wantPresses;
    int wantReading;
    std::string wantLabel;
  } cases[] = {
      {"step 1", 1, false, 45, 5, 45, kAppliedLabel},
      {"step 2", 2, false, 41, 1, 42, differsLabel(42)},
      {"ignores presses", 1, true, 45, 1, 40, kFailedLabel},
  };
  startOnA();
  for (const auto& c : cases) {
    tv.SetVolumeStep(c.step);
    tv.IgnorePresses(c.ignores ? -1 : 0);
    connectTo({{1, "HDMI 1"}}, 40);
    ASSERT_TRUE(s->lanVolume) << c.name;
    size_t before = tv.requestCount(), pressesBefore = presses();
    s->setVolume(c.target);
    EXPECT_TRUE(s->chasing) << c.name;
    EXPECT_TRUE(s->controlFeedback(kVolume).pending) << c.name;
    drain();
    EXPECT_FALSE(s->chasing) << c.name;
    EXPECT_EQ(presses() - pressesBefore, c.wantPresses) << c.name;
    EXPECT_EQ(tv.requestCount() - before, 2 * c.wantPresses + 1) << c.name << ": a read per press and one first";
    EXPECT_EQ(s->deviceVolume, c.wantReading) << c.name;
    EXPECT_EQ(s->controlFeedback(kVolume).label, c.wantLabel) << c.name;
    EXPECT_EQ(s->volume, c.ignores ? 40 : c.wantReading) << c.name;
  }
}

TEST_F(StoreLan, ADragDuringAChaseTurnsTheRunningChase) {
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  s->setVolume(60);
  size_t running = background.Running();  // the error watcher and the chase
  s->setVolume(38);
  // The chase cannot end before the main loop takes its result.
  EXPECT_EQ(background.Running(), running);
  EXPECT_EQ(s->volumeTarget.load(), 38);
  drain();
  EXPECT_EQ(tv.volume(), 38);
  EXPECT_EQ(s->deviceVolume, 38);
  EXPECT_EQ(s->controlFeedback(kVolume).label, kAppliedLabel);
}

TEST_F(StoreLan, AMonitorSwitchDropsAChaseOrAConnectionSilently) {
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  s->setVolume(60);
  s->selectMonitor(kIdB);
  drain();
  EXPECT_EQ(s->notice, "");
  EXPECT_FALSE(s->link);
  EXPECT_FALSE(s->chasing);
  EXPECT_EQ(s->controlFeedback(kVolume).label, "");
  EXPECT_EQ(s->deviceVolume, 0);

  s->prefs.NetworkEnabled = true;
  s->connect();
  EXPECT_TRUE(s->detecting);
  s->selectMonitor(kIdA);
  drain();
  EXPECT_EQ(s->notice, "");
  EXPECT_FALSE(s->link);
  EXPECT_FALSE(s->detecting);
}

TEST_F(StoreLan, StaleVolumeReadingsAreIgnored) {
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  auto other = std::make_shared<const mitv::Link>(mitv::New(tv.host()));
  struct {
    const char* name;
    uint64_t generation, network, revision;
    std::string identity;
    bool otherLink, chasing;
  } cases[] = {
      {"generation", 1, 0, 0, kIdA, false, false},
      {"identity", 0, 0, 0, kIdB, false, false},
      {"network", 0, 1, 0, kIdA, false, false},
      {"revision: the slider moved", 0, 0, 1, kIdA, false, false},
      {"another link", 0, 0, 0, kIdA, true, false},
      {"a chase runs", 0, 0, 0, kIdA, false, true},
  };
  for (const auto& c : cases) {
    s->chasing = c.chasing;
    s->finishVolumeRead(s->generation - c.generation, c.identity, s->networkGeneration.load() - c.network,
                        s->volumeRevision - c.revision, c.otherLink ? other : s->link, 70);
    EXPECT_EQ(s->volume, 40) << c.name;
    EXPECT_EQ(s->deviceVolume, 40) << c.name;
    s->chasing = false;
  }
  s->finishVolumeRead(s->generation, kIdA, s->networkGeneration.load(), s->volumeRevision, s->link, 70);
  EXPECT_EQ(s->volume, 70);
  EXPECT_EQ(s->deviceVolume, 70);
}

TEST_F(StoreLan, VolumeReadOnOpening) {
  answer(kIdA, kVolume, 30, 100);
  startOnA();
  connectTo({{1, "HDMI 1"}}, 40);
  tv.SetVolume(55, 100);
  s->panelOpened();
  drain();
  EXPECT_EQ(s->volume, 55);
  EXPECT_TRUE(s->lanVolume);

  tv.Fail(support::FakeTv::Failure::kStatus);
  s->panelOpened();
  drain();
  EXPECT_EQ(s->notice.rfind("无法读取局域网音量：mitv: ", 0), 0u) << s->notice;
  EXPECT_FALSE(s->lanVolume);
  EXPECT_TRUE(s->hasVolume) << "the monitor's own volume";
  EXPECT_EQ(s->volume, 30);
}

TEST_F(StoreLan, InputsOverTheLan) {
  startOnA();
  connectTo({{1, "HDMI 1"}, {2, "HDMI 2"}}, 40);
  int64_t before = s->input;
  s->selectInput(9, "AV");
  EXPECT_EQ(s->input, before) << "not a source of the device";
  s->selectInput(2, "HDMI 2");
  EXPECT_EQ(s->input, 2);
  drain();
  EXPECT_EQ(tv.selectedSource(), 2);
  EXPECT_EQ(s->notice, "");

  tv.Fail(support::FakeTv::Failure::kStatus);
  s->selectInput(1, "HDMI 1");
  drain();
  EXPECT_EQ(s->notice, "切换到 HDMI 1 失败：显示器没有响应");
  EXPECT_EQ(s->input, 1);
}

TEST_F(StoreLan, InputsOverDdcWithoutALink) {
  with(kIdA, [](auto& st) { st.capabilities = "(vcp(10 60(0F 11) 62))"; });
  startOnA();
  ASSERT_EQ(s->sources().size(), 2u);
  s->selectInput(0x11, "HDMI 1");
  EXPECT_EQ(s->input, 0x11);
  auto st = monitorFor(kIdA);
  EXPECT_TRUE(runUntil([&] {
    auto w = st->written();
    return std::find(w.begin(), w.end(), std::pair<uint8_t, int64_t>{kInput, 0x11}) != w.end();
  }));
  EXPECT_EQ(tv.requestCount(), 0u);
}

}  // namespace
}  // namespace app

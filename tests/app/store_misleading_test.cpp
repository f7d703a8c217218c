// Monitors whose DDC/CI misleads: capabilities strings cut short or garbled,
// maxima other than 100, and inputs listed but refused. What counts is what
// the monitor reads and writes, whatever it claims.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/command.h"
#include "store_fixture.h"
#include "support/capabilities_fixtures.h"

namespace app {
namespace {

using Writes = std::vector<std::pair<uint8_t, int64_t>>;

class StoreMisleading : public StoreTest {
 public:
  // Only the codes given answer, and what is written is what they read.
  void only(const std::string& id, std::map<uint8_t, std::pair<int64_t, int64_t>> values, std::string_view caps) {
    with(id, [&](auto& st) {
      st.answers.clear();
      for (auto [code, v] : values) st.answers[code] = {.current = v.first, .maximum = v.second, .ok = true};
      st.capabilities = std::string(caps);
      st.keepWrites = true;
    });
  }
  Writes writes(const std::string& id) {
    Writes out;
    with(id, [&](auto& st) { out = st.writes; });
    return out;
  }
  void clearWrites(const std::string& id) {
    with(id, [](auto& st) { st.writes.clear(); });
  }
  // A command run to its answer, with the store advancing it on every redraw.
  Answer command(std::vector<Step> steps) {
    std::optional<Answer> answer;
    CommandRun run(*s_, Command{.steps = std::move(steps)}, [&](Answer a) { answer = std::move(a); });
    s_->redraw = [&] { run.advance(); };
    run.advance();
    EXPECT_TRUE(runUntil([&] { return answer.has_value(); }));
    s_->redraw = [this] { ++redraws_; };
    drain();
    return answer.value_or(Answer{});
  }
  void endStore() {
    s_->shutdown();
    drain();
    s_.reset();
  }
};

TEST_F(StoreMisleading, BasicControlsAreFoundByReadingWhateverTheCapabilitiesSay) {
  struct Case {
    const char* name;
    std::string_view caps;
    std::vector<int64_t> inputs;  // the chips: only what the string lists
  };
  const Case cases[] = {
      {"cut mid-vcp before 10", "(prot(monitor)type(LCD)model(E24)cmds(01 02 03 0C F3)vcp(02 04 0", {}},
      {"cut inside the input list", support::kCapsTruncated, {0x01, 0x03}},
      {"a value list left open", "(prot(monitor)vcp(02 04 60(11 0F 12) 87 14(05 08 0B", {0x11, 0x0F, 0x12}},
      // Whatever follows in the open list counts as its values, as the parser reads it.
      {"an input list never closed",
       "(prot(monitor)vcp(02 04 60(11 0F 12 87 D6(01 04",
       {0x11, 0x0F, 0x12, 0x87, 0xD6, 0x01}},
      {"closed too early", "(prot(monitor))vcp(02)) 10 12 62)", {}},
      {"garbage", "\x01\xFF#<>garbage((((zz", {}},
      {"no vcp section", support::kCapsWithoutVCP, {}},
      {"nothing at all", "", {}},
  };
  attach(0, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    only(kIdA, {{0x10, {40, 100}}, {0x12, {70, 100}}, {0x62, {20, 100}}, {0x60, {0x11, 0x1F}}}, c.caps);
    start();
    drain();
    MonitorControl& m = s_->shown();
    ASSERT_TRUE(m.ddc);
    EXPECT_TRUE(m.hasBrightness);
    EXPECT_EQ(m.brightness, 40);
    ASSERT_EQ(m.controls.size(), 1u);
    EXPECT_EQ(m.controls[0].code, kContrast);
    EXPECT_EQ(m.controls[0].value, 70);
    EXPECT_TRUE(s_->volumeOf(m).available);
    EXPECT_EQ(s_->volumeOf(m).percent, 20);
    EXPECT_EQ(s_->inputOf(m), 0x11);
    std::vector<int64_t> chips;
    for (const mitv::Source& source : m.ddcInputs) chips.push_back(source.id);
    EXPECT_EQ(chips, c.inputs);
    // The brightness read is the one written, whatever the string left out.
    clearWrites(kIdA);
    s_->moveBrightness(m, 65);
    drain();
    EXPECT_EQ(writes(kIdA), (Writes{{kBrightness, 65}}));
    EXPECT_EQ(s_->feedbackOf(m, kBrightness).outcome, Outcome::kApplied);
    endStore();
  }
}

// Each path from a percent to the backlight, on monitors counting to 100, 255
// and 50, each starting at half its scale. A path's writes are device values;
// what is shown after the read-back, and what --get says, is the device
// value's percent.
TEST_F(StoreMisleading, EveryPathConvertsThroughTheMonitorsOwnMaximum) {
  constexpr int kMaxima[] = {100, 255, 50};
  constexpr int kHalf[] = {50, 128, 25};
  using Act = std::function<std::string(StoreMisleading&, Store&)>;
  struct Path {
    const char* name;
    Act act;         // a command's answer, empty for the panel's paths
    int written[3];  // the value written to 0x10, per maximum
    int percent[3];  // what --get says then
    bool command = false;
  };
  auto set = [](Step step) -> Act { return [step](StoreMisleading& t, Store&) { return t.command({step}).out; }; };
  const Step absolute{.setting = Setting::kBrightnessLevel, .value = 50};
  const Step up{.setting = Setting::kBrightnessLevel, .value = 10, .relative = true};
  const Step down{.setting = Setting::kBrightnessLevel, .value = -1, .relative = true};
  auto panel = [](std::function<void(Store&)> fn) -> Act {
    return [fn](StoreMisleading&, Store& s) {
      fn(s);
      return std::string();
    };
  };
  const Path paths[] = {
      {"slider to 30", panel([](Store& s) { s.moveBrightness(s.shown(), 30); }), {30, 77, 15}, {30, 30, 30}},
      {"scene 阅读 (55)", panel([](Store& s) { s.shown().apply(SceneId::kReading); }), {55, 140, 28}, {55, 55, 56}},
      {"shortcut +5", panel([](Store& s) { s.adjustBrightness(5); }), {55, 141, 28}, {55, 55, 56}},
      // 1% of a 0-50 scale is half a unit: the step still moves one.
      {"shortcut -1", panel([](Store& s) { s.adjustBrightness(-1); }), {49, 125, 24}, {49, 49, 48}},
      {"shortcut -1 on each monitor",
       panel([](Store& s) {
         s.prefs.shortcutTarget = "all";
         s.adjustBrightness(-1);
       }),
       {49, 125, 24},
       {49, 49, 48}},
      {"wheel notch +1", panel([](Store& s) { s.stepBrightness(s.shown(), 1); }), {51, 131, 26}, {51, 51, 52}},
      {"--brightness 50", set(absolute), {50, 128, 25}, {50, 50, 50}, true},
      {"--brightness +10", set(up), {60, 153, 30}, {60, 60, 60}, true},
      {"--brightness -1", set(down), {49, 125, 24}, {49, 49, 48}, true},
  };
  attach(0, true);
  for (const Path& path : paths) {
    for (size_t i = 0; i < std::size(kMaxima); ++i) {
      const int maximum = kMaxima[i];
      SCOPED_TRACE(std::string(path.name) + " of " + std::to_string(maximum));
      only(kIdA, {{0x10, {kHalf[i], maximum}}}, "(vcp(10))");
      start();
      drain();
      const std::string answer = path.act(*this, *s_);
      drain();
      const std::string line = "brightness=" + std::to_string(path.percent[i]) + "\n";
      if (path.command) {
        EXPECT_EQ(answer, line);
      }
      EXPECT_EQ(writes(kIdA), (Writes{{kBrightness, path.written[i]}}));
      // The read-back judges the device value: what was written reads back.
      EXPECT_EQ(s_->feedbackOf(s_->shown(), kBrightness).outcome, Outcome::kApplied);
      EXPECT_DOUBLE_EQ(s_->shown().brightness, path.written[i] * 100.0 / maximum);
      Command get{.get = true};
      std::optional<Answer> got;
      CommandRun reading(*s_, get, [&](Answer a) { got = std::move(a); });
      reading.advance();
      ASSERT_TRUE(got);
      EXPECT_TRUE(got->out.starts_with(line)) << got->out;
      endStore();
      clearWrites(kIdA);
    }
  }
}

// A scene is on for a backlight at the device value the scene writes, also
// where that value's percent is not the scene's (28 of 50 is 56%, not 55).
TEST_F(StoreMisleading, ASceneOnACoarseScaleStaysOn) {
  attach(0, true);
  for (int maximum : {100, 255, 50}) {
    SCOPED_TRACE(maximum);
    only(kIdA, {{0x10, {maximum / 2, maximum}}}, "(vcp(10))");
    start();
    drain();
    for (const Scene& scene : kScenePresets) {
      s_->shown().apply(scene.id);
      drain();
      for (const Scene& other : kScenePresets)
        EXPECT_EQ(s_->shown().isActive(other.id), other.id == scene.id) << scene.name << " then " << other.name;
    }
    endStore();
  }
}

// Linked brightness: each monitor converts the same percent with its own maximum.
TEST_F(StoreMisleading, LinkedMonitorsEachWriteTheirOwnDeviceValue) {
  attach(0, true);
  attach(1);
  only(kIdA, {{0x10, {128, 255}}}, "(vcp(10))");
  only(kIdB, {{0x10, {25, 50}}}, "(vcp(10))");
  start();
  drain();
  s_->prefs.linkBrightness = true;
  s_->moveBrightness(s_->shown(), 30);
  drain();
  EXPECT_EQ(writes(kIdA), (Writes{{kBrightness, 77}}));
  EXPECT_EQ(writes(kIdB), (Writes{{kBrightness, 15}}));
  // A shortcut's 1% steps: the lead moves by its own units, the other to
  // the nearest of its own (29% of 50 is 14.5, 28% is 14).
  s_->adjustBrightness(-1);
  drain();
  EXPECT_EQ(writes(kIdA).back(), (std::pair<uint8_t, int64_t>{kBrightness, 74}));
  EXPECT_EQ(writes(kIdB).back(), (std::pair<uint8_t, int64_t>{kBrightness, 15}));
  s_->adjustBrightness(-1);
  drain();
  EXPECT_EQ(writes(kIdA).back(), (std::pair<uint8_t, int64_t>{kBrightness, 71}));
  EXPECT_EQ(writes(kIdB).back(), (std::pair<uint8_t, int64_t>{kBrightness, 14}));
}

// An input the capabilities string lists but the monitor refuses: its chip
// stays, the input on show stays the one the monitor is on, the notice says
// the switch failed and a command answers status 1.
TEST_F(StoreMisleading, AListedInputTheMonitorRefusesKeepsItsChip) {
  attach(0, true);
  only(kIdA, {{0x10, {50, 100}}, {0x60, {0x0F, 0x12}}}, "(vcp(10 60(0F 11 12)))");
  with(kIdA, [](auto& st) { st.failingWrites.insert(kInput); });
  start();
  drain();
  MonitorControl& m = s_->shown();
  ASSERT_EQ(m.ddcInputs.size(), 3u);
  s_->selectInput(m, 0x11, display::inputName(0x11));
  drain();
  EXPECT_EQ(writes(kIdA), (Writes{{kInput, 0x11}}));
  EXPECT_EQ(m.ddcInputs.size(), 3u);
  EXPECT_EQ(s_->inputOf(m), 0x0F);
  EXPECT_FALSE(m.inputSwitch.pending);
  EXPECT_EQ(m.inputSwitch.error, "display: DDC write failed for VCP 60");
  EXPECT_EQ(s_->notice.text, "显示器设置失败：display: DDC write failed for VCP 60");

  const Answer answer = command({Step{.setting = Setting::kInputSource, .value = 0x11}});
  EXPECT_EQ(answer.status, kStatusRefused);
  EXPECT_EQ(answer.err, "input: display: DDC write failed for VCP 60\n");
  EXPECT_EQ(m.ddcInputs.size(), 3u);
  EXPECT_EQ(s_->inputOf(m), 0x0F);
  // Once the monitor takes it, the same chip switches.
  with(kIdA, [](auto& st) { st.failingWrites.clear(); });
  const Answer later = command({Step{.setting = Setting::kInputSource, .value = 0x11}});
  EXPECT_EQ(later.status, kStatusDone);
  EXPECT_EQ(later.out, "input=0x11\n");
  EXPECT_EQ(s_->inputOf(m), 0x11);
}

}  // namespace
}  // namespace app

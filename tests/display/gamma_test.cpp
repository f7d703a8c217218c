#include "display/gamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "support/simulated_windows.h"

namespace display {
namespace {

using support::SimulatedWindows;

constexpr const char* kKey = R"(\\.\DISPLAY1)";
constexpr const char* kIdentity = "device:DELL";

// A capture with no value whose scaled products sit near an integer, so the
// truncation is unambiguous: 185 × i + 1 + channel.
gammaRamp unevenCapture() {
  gammaRamp r;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < gammaRamp::kEntries; ++i) r.channels[c][i] = static_cast<uint16_t>(185 * i + 1 + c);
  return r;
}

// The capture scaled by `scales` as the ramp must be built: truncated.
gammaRamp expectedRamp(const gammaRamp& capture, std::array<double, 3> scales) {
  gammaRamp r;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < gammaRamp::kEntries; ++i)
      r.channels[c][i] = static_cast<uint16_t>(std::floor(capture.channels[c][i] * scales[c]));
  return r;
}

// gammaState driven through plain functions: `accept` decides by attempt
// number (0-based) whether the "card" takes the ramp.
struct GammaLadder : ::testing::Test {
  base::Error set(double brightness, double warmth, std::string identity = kIdentity) {
    return state.set(
        kKey, identity,
        [this](gammaRamp& out) {
          ++reads;
          if (readFails) return false;
          out = card;
          return true;
        },
        [this](const gammaRamp& ramp) {
          int attempt = static_cast<int>(written.size());
          written.push_back(ramp);
          if (!accept(attempt)) return false;
          card = ramp;
          return true;
        },
        brightness, warmth);
  }

  gammaState state;
  gammaRamp card = unevenCapture();
  bool readFails = false;
  std::function<bool(int)> accept = [](int) { return true; };
  int reads = 0;
  std::vector<gammaRamp> written;
};

TEST_F(GammaLadder, HalfBrightnessAcceptedOnlyAtAttemptTwelve) {
  gammaRamp capture = card;
  accept = [](int attempt) { return attempt == 12; };
  base::Error err = set(0.5, 0);
  EXPECT_TRUE(err.Is(ErrDimmingLimited)) << err.message();
  EXPECT_EQ(err.message(), "display: the system limited the dimming");
  ASSERT_EQ(written.size(), 13u);
  gammaRamp half = expectedRamp(capture, {0.5, 0.5, 0.5});
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(written[k], half) << "attempt " << k << " loads the requested ramp";
  // The dimmest channel sits at 0.6: 0.5 + 0.5 × 0.2 for every channel.
  EXPECT_EQ(written[12], expectedRamp(capture, {0.6, 0.6, 0.6}));
  EXPECT_EQ(written[12].channels[0][255], 28305);  // 47176 × 0.6 = 28305.6
  EXPECT_EQ(half.channels[2][1], 94);              // 188 × 0.5
  ASSERT_TRUE(state.capture(kKey).has_value());
  EXPECT_TRUE(state.capture(kKey)->modified);
  EXPECT_EQ(state.capture(kKey)->ramp, capture);
}

TEST_F(GammaLadder, FullWarmthLeavesRedAlone) {
  gammaRamp capture = card;
  ASSERT_TRUE(set(1, 1).ok());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].channels[0], capture.channels[0]);
  EXPECT_EQ(written[0], expectedRamp(capture, {1, 0.8, 0.45}));
}

TEST_F(GammaLadder, WarmRelaxationRaisesTheDimmestChannelToTheStep) {
  // Scales 1, 0.8, 0.45; attempt 10 raises blue to 0.5 and green in proportion.
  gammaRamp capture = card;
  accept = [](int attempt) { return attempt == 10; };
  EXPECT_TRUE(set(1, 1).Is(ErrDimmingLimited));
  double t = (0.5 - 0.45) / 0.55;
  EXPECT_EQ(written.back(), expectedRamp(capture, {1, 0.8 + 0.2 * t, 0.5}));
}

TEST_F(GammaLadder, AllAttemptsRefusedKeepsTheCapture) {
  gammaRamp capture = card;
  accept = [](int) { return false; };
  base::Error err = set(0.3, 0.5);
  EXPECT_EQ(err.message(), "display: Windows refused the gamma ramp");
  EXPECT_FALSE(err.Is(ErrDimmingLimited));
  ASSERT_EQ(written.size(), 21u);
  EXPECT_EQ(written[20], capture) << "the last attempt is the capture itself";
  ASSERT_TRUE(state.capture(kKey).has_value());
  EXPECT_FALSE(state.capture(kKey)->modified);
}

TEST_F(GammaLadder, NeutralSettingsTouchNothingUntilCaptured) {
  struct Case {
    double brightness, warmth;
    bool neutral;
  } cases[] = {{1, 0, true}, {0.999, 0.001, true}, {0.998, 0, false}, {1, 0.002, false}};
  for (const Case& c : cases) {
    gammaState fresh;
    int freshReads = 0, freshLoads = 0;
    auto read = [&](gammaRamp& out) {
      ++freshReads;
      out = card;
      return true;
    };
    auto write = [&](const gammaRamp&) {
      ++freshLoads;
      return true;
    };
    EXPECT_TRUE(fresh.set(kKey, kIdentity, read, write, c.brightness, c.warmth).ok()) << c.brightness;
    EXPECT_EQ(freshReads, c.neutral ? 0 : 1) << c.brightness << "/" << c.warmth;
    EXPECT_EQ(freshLoads, c.neutral ? 0 : 1) << c.brightness << "/" << c.warmth;
    EXPECT_EQ(fresh.capture(kKey).has_value(), !c.neutral) << c.brightness << "/" << c.warmth;
  }
}

TEST_F(GammaLadder, NeutralOnACapturedDisplayLoadsTheCaptureAndKeepsIt) {
  gammaRamp capture = card;
  ASSERT_TRUE(set(0.4, 0.2).ok());
  ASSERT_TRUE(set(1, 0).ok());
  EXPECT_EQ(reads, 1) << "the capture is taken once";
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], capture);
  EXPECT_TRUE(state.capture(kKey).has_value());
}

TEST_F(GammaLadder, InvalidSettingsAreRejectedBeforeAnything) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double brightness, warmth;
    const char* identity;
  } cases[] = {
      {"brightness above 1", 1.5, 0, kIdentity}, {"negative warmth", 0.5, -0.1, kIdentity},
      {"brightness NaN", nan, 0, kIdentity},     {"warmth NaN", 0.5, nan, kIdentity},
      {"negative brightness", -0.01, 0, kIdentity}, {"empty identity", 0.5, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.brightness, c.warmth, c.identity).message(), "display: invalid software dimming settings")
        << c.name;
  }
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(state.capture(kKey).has_value());
}

TEST_F(GammaLadder, UnreadableRampStoresNothing) {
  readFails = true;
  EXPECT_EQ(set(0.5, 0).message(), "display: unable to capture original gamma calibration");
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(state.capture(kKey).has_value());
}

TEST_F(GammaLadder, CaptureReplacedWhenTheNamePassesToAnotherMonitor) {
  ASSERT_TRUE(set(0.5, 0).ok());
  gammaRamp other;
  for (auto& ch : other.channels) ch.fill(40000);
  card = other;  // the new monitor's own ramp
  ASSERT_TRUE(set(0.5, 0, "device:LG").ok());
  EXPECT_EQ(reads, 2);
  ASSERT_TRUE(state.capture(kKey).has_value());
  EXPECT_EQ(state.capture(kKey)->id, "device:LG");
  EXPECT_EQ(state.capture(kKey)->ramp, other);
  EXPECT_EQ(written.back().channels[1][7], 20000);
}

TEST(GammaRestore, OnlyModifiedCapturesWhoseDisplayIsStillThere) {
  gammaState state;
  gammaRamp card = unevenCapture();
  auto read = [&](gammaRamp& out) {
    out = card;
    return true;
  };
  auto accept = [](const gammaRamp&) { return true; };
  auto refuse = [](const gammaRamp&) { return false; };
  ASSERT_TRUE(state.set("A", "device:a", read, accept, 0.5, 0).ok());     // restored
  ASSERT_TRUE(state.set("B", "device:b", read, accept, 0.5, 0).ok());     // moved away
  ASSERT_FALSE(state.set("C", "device:c", read, refuse, 0.5, 0).ok());    // captured, never modified
  ASSERT_TRUE(state.set("D", "device:d", read, accept, 0.5, 0).ok());     // its load fails once

  std::map<std::string, std::string> identities = {{"A", "device:a"}, {"B", "device:x"}, {"C", "device:c"},
                                                   {"D", "device:d"}};
  std::vector<std::string> loads;
  bool dFails = true;
  auto identityOf = [&](const std::string& h) { return identities[h]; };
  auto write = [&](const std::string& h, const gammaRamp& ramp) {
    EXPECT_EQ(ramp, card) << h << " gets its capture back";
    loads.push_back(h);
    return !(h == "D" && dFails);
  };
  state.restore(identityOf, write);
  EXPECT_EQ(loads, (std::vector<std::string>{"A", "D"}));
  for (const char* gone : {"A", "B", "C"}) EXPECT_FALSE(state.capture(gone).has_value()) << gone;
  EXPECT_TRUE(state.capture("D").has_value()) << "a failed load is kept for the next restore";

  loads.clear();
  dFails = false;
  state.restore(identityOf, write);
  EXPECT_EQ(loads, (std::vector<std::string>{"D"}));
  EXPECT_FALSE(state.capture("D").has_value());

  loads.clear();
  state.restore(identityOf, write);
  EXPECT_TRUE(loads.empty()) << "nothing left to do";
}

// SetGamma and RestoreGamma over the simulated Windows, with the
// process-wide captures emptied after every test.
struct GammaOnWindows : ::testing::Test {
  static constexpr const char* kDellPath = R"(\\?\DISPLAY#DELA0F3#5&2c3d4e&0&UID4353#{e6f07b5f})";
  static constexpr const char* kLgPath = R"(\\?\DISPLAY#GSM5B7F#5&9f8e7d&0&UID4354#{e6f07b5f})";

  void SetUp() override {
    win.AddSource({.gdiName = kKey, .primary = true, .monitors = {{.interfacePath = kDellPath}}});
    win.gamma[kKey];
  }
  void TearDown() override {
    for (auto& [name, g] : win.gamma) g = SimulatedWindows::Gamma{};
    RestoreGamma();
    EXPECT_FALSE(gammaCaptures().capture(kKey).has_value());
    EXPECT_EQ(win.openContexts(), 0) << "every device context is released";
  }
  Monitor monitor() { return All().at(0); }
  SimulatedWindows::Gamma& card() { return win.gamma[kKey]; }

  SimulatedWindows win;
  ScopedApi use{win};
};

TEST_F(GammaOnWindows, DimsAndRestoresTheCapturedRamp) {
  Monitor m = monitor();
  ASSERT_TRUE(SetGamma(m, 0.5, 0).ok());
  EXPECT_EQ(card().ramp[255], 32767);  // 65535 × 0.5, truncated
  EXPECT_EQ(win.openContexts(), 0);
  RestoreGamma();
  EXPECT_EQ(card().ramp, SimulatedWindows::linearRamp());
  EXPECT_EQ(card().loads, 2);
}

TEST_F(GammaOnWindows, SystemLimitWithARefusalRule) {
  card().accepts = SimulatedWindows::refuseDimmerThan(0.6);
  base::Error err = SetGamma(monitor(), 0.5, 0);
  EXPECT_TRUE(err.Is(ErrDimmingLimited)) << err.message();
  EXPECT_EQ(card().loads, 13) << "attempts 0..12";
  EXPECT_NEAR(card().ramp[255], 0.6 * 65535, 1);

  card().accepts = [](const SimulatedWindows::Ramp&) { return false; };
  EXPECT_EQ(SetGamma(monitor(), 0.2, 0).message(), "display: Windows refused the gamma ramp");
}

TEST_F(GammaOnWindows, NeutralOnANeverDimmedDisplayCallsNothingAfterTheContext) {
  ASSERT_TRUE(SetGamma(monitor(), 1, 0).ok());
  EXPECT_EQ(card().reads, 0);
  EXPECT_EQ(card().loads, 0);
  EXPECT_FALSE(gammaCaptures().capture(kKey).has_value());
}

TEST_F(GammaOnWindows, Refusals) {
  Monitor m = monitor();
  card().noContext = true;
  EXPECT_EQ(SetGamma(m, 0.5, 0).message(), "display: no device context");
  card().noContext = false;
  win.source(0).monitors[0].interfacePath = kLgPath;
  EXPECT_EQ(SetGamma(m, 0.5, 0).message(), "display: monitor identity changed; refresh displays");
  EXPECT_EQ(card().loads, 0);
}

TEST_F(GammaOnWindows, RestoreLeavesAMonitorThatTookOverTheNameAlone) {
  ASSERT_TRUE(SetGamma(monitor(), 0.5, 0).ok());
  // The dimmed monitor is unplugged; another one now has the GDI name.
  win.source(0).monitors[0].interfacePath = kLgPath;
  SimulatedWindows::Ramp lgRamp(768, 50000);
  card() = SimulatedWindows::Gamma{.ramp = lgRamp};
  RestoreGamma();
  EXPECT_EQ(card().ramp, lgRamp);
  EXPECT_EQ(card().loads, 0);
}

TEST_F(GammaOnWindows, RestoreRetriesAfterAFailedLoad) {
  ASSERT_TRUE(SetGamma(monitor(), 0.5, 0).ok());
  card().loadFails = true;
  RestoreGamma();
  EXPECT_TRUE(gammaCaptures().capture(kKey).has_value());
  card().loadFails = false;
  RestoreGamma();
  EXPECT_EQ(card().ramp, SimulatedWindows::linearRamp());
  EXPECT_FALSE(gammaCaptures().capture(kKey).has_value());
}

// The captures are shared by every thread: set and restore must serialise,
// ramp reads and loads included (the "card" below has no lock of its own).
TEST(GammaConcurrency, SetAndRestoreFromManyThreads) {
  gammaState state;
  gammaRamp card = unevenCapture();
  int loads = 0;
  auto read = [&](gammaRamp& out) {
    out = card;
    return true;
  };
  auto write = [&](const gammaRamp& ramp) {
    card = ramp;
    ++loads;
    return true;
  };
  auto identityOf = [](const std::string&) { return std::string(kIdentity); };
  auto restoreWrite = [&](const std::string&, const gammaRamp& ramp) { return write(ramp); };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if ((i + t) % 3 == 0) {
          state.restore(identityOf, restoreWrite);
        } else {
          (void)state.set(kKey, kIdentity, read, write, 0.3 + 0.01 * i, 0.1 * t);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  state.restore(identityOf, restoreWrite);
  EXPECT_FALSE(state.capture(kKey).has_value());
  EXPECT_GT(loads, 0);
}

TEST_F(GammaOnWindows, SetGammaAndRestoreGammaFromManyThreads) {
  Monitor m = monitor();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([m, t] {
      for (int i = 0; i < 20; ++i) {
        if (i % 4 == t % 4) {
          RestoreGamma();
        } else {
          (void)SetGamma(m, 0.4 + 0.02 * i, 0.2);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  RestoreGamma();
  EXPECT_EQ(card().ramp, SimulatedWindows::linearRamp());
}

}  // namespace
}  // namespace display

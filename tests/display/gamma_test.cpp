/*
 * Checks how a display is dimmed by loading scaled copies of its gamma ramp, and how its own ramp
 * comes back afterwards. The first tests drive GammaState with lambdas that stand for the card:
 * set reads the ramp once per identity, keeps it as the capture and loads ramps derived from it,
 * while restore sends the capture to whichever name carries that identity now. The next group adds
 * a record file, so that a later process can find the own ramp under a dimming left behind by an
 * earlier one. The last groups run setGamma, keepGamma and restoreGamma against a simulated
 * Windows and from several threads. Captures there are process-wide, so the fixtures have to empty
 * them after each test.
 */
#include "display/gamma.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "base/files.h"
#include "support/simulated_windows.h"

namespace display {
namespace {

using support::SimulatedWindows;

// The key names the output and the identity names the monitor attached to it. Captures are looked
// up by identity, so tests can move a monitor to another name and still find its ramp.
constexpr const char* kKey = R"(\\.\DISPLAY1)";
constexpr const char* kIdentity = "device:DELL";

// A capture with no value whose scaled products sit near an integer, so the
// truncation is unambiguous: 185 × i + 1 + channel.
GammaRamp unevenCapture() {
  // The largest entry is 185 × 255 + 3 = 47178, well inside 16 bits. The channel offset makes the
  // three channels differ, so a mix-up of red, green and blue would show in a comparison.
  GammaRamp r;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < GammaRamp::kEntries; ++i) r.channels[c][i] = static_cast<uint16_t>(185 * i + 1 + c);
  return r;
}

// The capture scaled by `scales` as the ramp must be built: truncated.
GammaRamp expectedRamp(const GammaRamp& capture, std::array<double, 3> scales) {
  // Computed here without the production scaling code, so the ladder tests compare two separate
  // calculations. For the non-negative products involved, floor and truncation give the same
  // integer.
  GammaRamp r;
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < GammaRamp::kEntries; ++i)
      r.channels[c][i] = static_cast<uint16_t>(std::floor(capture.channels[c][i] * scales[c]));
  return r;
}

// gammaState driven through plain functions: `accept` decides by attempt
// number (0-based) whether the "card" takes the ramp.
struct GammaLadder : ::testing::Test {
  // Runs one GammaState::set against the fake card. A load that is taken changes `card`, as on a
  // real display, so a second read after a dimming would return the dimmed ramp and expose a
  // capture taken at the wrong time.
  base::Error set(double brightness, double warmth, std::string identity = kIdentity) {
    return state.set(
        kKey, identity,
        [this](GammaRamp& out) {
          ++reads;
          if (readFails) return false;
          out = card;
          return true;
        },
        [this](const GammaRamp& ramp) {
          // The number is taken before the push, so the first load is attempt 0. `written` is not
          // cleared between calls, which means the count goes on across several set calls in one
          // test.
          int attempt = static_cast<int>(written.size());
          // Recorded before the verdict, so refused ramps are in the list too and its size is the
          // number of attempts made.
          written.push_back(ramp);
          if (!accept(attempt)) return false;
          card = ramp;
          return true;
        },
        brightness, warmth);
  }

  // Starts with no captures for each test, as the fixture is built anew. It is separate from the
  // process-wide captures that the Windows tests use.
  GammaState state;
  GammaRamp card = unevenCapture();
  bool readFails = false;
  std::function<bool(int)> accept = [](int) { return true; };
  int reads = 0;
  std::vector<GammaRamp> written;
};

// Follows the ladder of attempts for a request of 0.5 on every channel. The dimmest channel is
// raised to a step that depends on the attempt: 0.5 at attempt 10, 0.6 at attempt 12. Up to
// attempt 10 the step does not exceed the requested 0.5, so the same ramp is loaded again. A ramp
// that is taken only after relaxing still reports kErrDimmingLimited, although the display is now
// dimmed and its capture marked as modified.
TEST_F(GammaLadder, HalfBrightnessAcceptedOnlyAtAttemptTwelve) {
  GammaRamp capture = card;
  accept = [](int attempt) { return attempt == 12; };
  base::Error err = set(0.5, 0);
  EXPECT_TRUE(err.is(kErrDimmingLimited)) << err.message();
  EXPECT_EQ(err.message(), "display: the system limited the dimming");
  // Attempts 0 to 12 make 13 loads; the ladder must stop at the first ramp that is taken.
  ASSERT_EQ(written.size(), 13u);
  GammaRamp half = expectedRamp(capture, {0.5, 0.5, 0.5});
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(written[k], half) << "attempt " << k << " loads the requested ramp";
  // The dimmest channel sits at 0.6: 0.5 + 0.5 × 0.2 for every channel.
  EXPECT_EQ(written[12], expectedRamp(capture, {0.6, 0.6, 0.6}));
  EXPECT_EQ(written[12].channels[0][255], 28305);  // 47176 × 0.6 = 28305.6
  EXPECT_EQ(half.channels[2][1], 94);              // 188 × 0.5
  // The capture has to hold the ramp from before the dimming, not the relaxed one that was finally
  // loaded, or a restore would leave the display dim.
  ASSERT_TRUE(state.capture(kIdentity).has_value());
  EXPECT_TRUE(state.capture(kIdentity)->modified);
  EXPECT_EQ(state.capture(kIdentity)->ramp, capture);
}

// Full warmth gives the scales 1, 0.8 and 0.45 for red, green and blue. Red at scale 1 must come
// through bit for bit, so the scaling may not lose a unit to rounding.
TEST_F(GammaLadder, FullWarmthLeavesRedAlone) {
  GammaRamp capture = card;
  ASSERT_TRUE(set(1, 1).ok());
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].channels[0], capture.channels[0]);
  EXPECT_EQ(written[0], expectedRamp(capture, {1, 0.8, 0.45}));
}

TEST_F(GammaLadder, WarmRelaxationRaisesTheDimmestChannelToTheStep) {
  // Scales 1, 0.8, 0.45; attempt 10 raises blue to 0.5 and green in proportion.
  GammaRamp capture = card;
  accept = [](int attempt) { return attempt == 10; };
  EXPECT_TRUE(set(1, 1).is(kErrDimmingLimited));
  // The share of the way to 1 that lifts blue from 0.45 to 0.5: 0.05 / 0.55 = 0.0909. Applying the
  // same share to green gives 0.8 + 0.2 × 0.0909 = 0.818, and red at 1 has nowhere to go, so the
  // order of the channels and the warm tint are kept.
  double t = (0.5 - 0.45) / 0.55;
  EXPECT_EQ(written.back(), expectedRamp(capture, {1, 0.8 + 0.2 * t, 0.5}));
}

// When even the undimmed capture is refused at attempt 20, the result is a plain failure and not
// kErrDimmingLimited. The capture stays known but unmodified, because the card never took a
// derived ramp and so has nothing to be put back.
TEST_F(GammaLadder, AllAttemptsRefusedKeepsTheCapture) {
  GammaRamp capture = card;
  accept = [](int) { return false; };
  base::Error err = set(0.3, 0.5);
  EXPECT_EQ(err.message(), "display: Windows refused the gamma ramp");
  EXPECT_FALSE(err.is(kErrDimmingLimited));
  ASSERT_EQ(written.size(), 21u);
  EXPECT_EQ(written[20], capture) << "the last attempt is the capture itself";
  ASSERT_TRUE(state.capture(kIdentity).has_value());
  EXPECT_FALSE(state.capture(kIdentity)->modified);
}

// Settings within 0.001 of brightness 1 and warmth 0 count as neutral. On a display with no
// capture they must not even read the ramp; 0.998 or a warmth of 0.002 is already a real dimming
// with one read and one load.
TEST_F(GammaLadder, NeutralSettingsTouchNothingUntilCaptured) {
  struct Case {
    double brightness, warmth;
    bool neutral;
  } cases[] = {{1, 0, true}, {0.999, 0.001, true}, {0.998, 0, false}, {1, 0.002, false}};
  for (const Case& c : cases) {
    // A new state per case, because a capture left by a non-neutral case would make the following
    // neutral one load it.
    GammaState fresh;
    int freshReads = 0, freshLoads = 0;
    auto read = [&](GammaRamp& out) {
      ++freshReads;
      out = card;
      return true;
    };
    auto write = [&](const GammaRamp&) {
      ++freshLoads;
      return true;
    };
    EXPECT_TRUE(fresh.set(kKey, kIdentity, read, write, c.brightness, c.warmth).ok()) << c.brightness;
    EXPECT_EQ(freshReads, c.neutral ? 0 : 1) << c.brightness << "/" << c.warmth;
    EXPECT_EQ(freshLoads, c.neutral ? 0 : 1) << c.brightness << "/" << c.warmth;
    EXPECT_EQ(fresh.capture(kIdentity).has_value(), !c.neutral) << c.brightness << "/" << c.warmth;
  }
}

// Switching off loads the capture itself, unscaled, and does not forget it. The second set must
// not read again: the card holds the dimmed ramp by then, and taking that as the original would
// make the dimming permanent.
TEST_F(GammaLadder, NeutralOnACapturedDisplayLoadsTheCaptureAndKeepsIt) {
  GammaRamp capture = card;
  ASSERT_TRUE(set(0.4, 0.2).ok());
  ASSERT_TRUE(set(1, 0).ok());
  EXPECT_EQ(reads, 1) << "the capture is taken once";
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[1], capture);
  EXPECT_TRUE(state.capture(kIdentity).has_value());
}

// Validation comes before the read, the load and the capture. NaN has its own cases because it
// compares false with both ends of a range, so a check for values below 0 or above 1 would let it
// through.
TEST_F(GammaLadder, InvalidSettingsAreRejectedBeforeAnything) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double brightness, warmth;
    const char* identity;
  } cases[] = {
      {"brightness above 1", 1.5, 0, kIdentity},    {"negative warmth", 0.5, -0.1, kIdentity},
      {"brightness NaN", nan, 0, kIdentity},        {"warmth NaN", 0.5, nan, kIdentity},
      {"negative brightness", -0.01, 0, kIdentity}, {"empty identity", 0.5, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.brightness, c.warmth, c.identity).message(), "display: invalid software dimming settings")
        << c.name;
  }
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(state.capture(kIdentity).has_value());
}

// Without the original ramp there is nothing to scale or to put back, so a failed read ends the
// call with no load and no capture.
TEST_F(GammaLadder, UnreadableRampStoresNothing) {
  readFails = true;
  EXPECT_EQ(set(0.5, 0).message(), "display: unable to capture original gamma calibration");
  EXPECT_TRUE(written.empty());
  EXPECT_FALSE(state.capture(kIdentity).has_value());
}

// Two monitors follow each other on one name. The identity is new, so the ramp is read again and
// 40000 becomes 20000 at half brightness, while the capture of the first monitor stays for the day
// it turns up elsewhere.
TEST_F(GammaLadder, ANewMonitorOnTheNameGetsItsOwnCaptureBesideTheOldOne) {
  GammaRamp first = card;
  ASSERT_TRUE(set(0.5, 0).ok());
  GammaRamp other;
  for (auto& ch : other.channels) ch.fill(40000);
  card = other;  // the new monitor's own ramp
  ASSERT_TRUE(set(0.5, 0, "device:LG").ok());
  EXPECT_EQ(reads, 2);
  ASSERT_TRUE(state.capture("device:LG").has_value());
  EXPECT_EQ(state.capture("device:LG")->ramp, other);
  EXPECT_EQ(written.back().channels[1][7], 20000);
  ASSERT_TRUE(state.capture(kIdentity).has_value()) << "the first monitor may live on under another name";
  EXPECT_EQ(state.capture(kIdentity)->ramp, first);
}

TEST(GammaRestore, EachModifiedCaptureGoesToTheNameThatCarriesItsIdentityNow) {
  GammaState state;
  GammaRamp card = unevenCapture();
  // The accepting writer does not change `card`, so the five captures are equal and the write
  // callback below can compare each restored ramp with the same value.
  auto read = [&](GammaRamp& out) {
    out = card;
    return true;
  };
  auto accept = [](const GammaRamp&) { return true; };
  auto refuse = [](const GammaRamp&) { return false; };
  ASSERT_TRUE(state.set("A", "device:a", read, accept, 0.5, 0).ok());   // still on A
  ASSERT_TRUE(state.set("B", "device:b", read, accept, 0.5, 0).ok());   // gone
  ASSERT_FALSE(state.set("C", "device:c", read, refuse, 0.5, 0).ok());  // captured, never modified
  ASSERT_TRUE(state.set("D", "device:d", read, accept, 0.5, 0).ok());   // its load fails once
  ASSERT_TRUE(state.set("E", "device:e", read, accept, 0.5, 0).ok());   // moved to F

  // The identities as they stand at restore time. B and E now belong to other monitors, so going
  // by the old names would load a capture onto the wrong display; device:b is absent, and device:e
  // has to be found on F.
  std::map<std::string, std::string> handles = {{"device:a", "A"}, {"device:c", "C"}, {"device:d", "D"},
                                                {"device:e", "F"}, {"device:x", "B"}, {"device:y", "E"}};
  std::vector<std::string> loads;
  bool dFails = true;
  // An empty handle is the answer for an identity that is no longer connected.
  auto handleOf = [&](const std::string& id) {
    auto it = handles.find(id);
    return it == handles.end() ? std::string() : it->second;
  };
  auto write = [&](const std::string& h, const GammaRamp& ramp) {
    EXPECT_EQ(ramp, card) << h << " gets its capture back";
    loads.push_back(h);
    // Returning false for D reports a failed load. The state must keep that capture and drop the
    // ones that were put back.
    return !(h == "D" && dFails);
  };
  state.restore(handleOf, write);
  // C is skipped since its capture was never modified, and B since its monitor is gone. Both
  // captures are dropped all the same, as the loop below checks.
  EXPECT_EQ(loads, (std::vector<std::string>{"A", "D", "F"}));
  for (const char* gone : {"device:a", "device:b", "device:c", "device:e"})
    EXPECT_FALSE(state.capture(gone).has_value()) << gone;
  EXPECT_TRUE(state.capture("device:d").has_value()) << "a failed load is kept for the next restore";

  loads.clear();
  dFails = false;
  state.restore(handleOf, write);
  EXPECT_EQ(loads, (std::vector<std::string>{"D"}));
  EXPECT_TRUE(state.empty());

  loads.clear();
  state.restore(handleOf, write);
  EXPECT_TRUE(loads.empty()) << "nothing left to do";
}

// The display's own ramp recorded in a file while a process has it dimmed.
// Each GammaState stands for one process; a process that ends without
// restoring (the command line) simply goes away.
struct GammaRecordsFile : ::testing::Test {
  GammaRecordsFile() {
    // mkdtemp writes the generated name into its argument, so this must be a writable array and
    // not a pointer to a literal. Each test gets its own folder.
    char pattern[] = "/tmp/vexo-gamma-XXXXXX";
    dir = mkdtemp(pattern);
    path = base::joinPath(dir, "gamma.json");
    records = gammaRecordsIn(path);
  }
  ~GammaRecordsFile() override { std::filesystem::remove_all(dir); }

  // Like the setter of the ladder fixture, but with the state passed in, so that one test can let
  // several processes act on the same card and the same file. Loads are counted even when they
  // fail.
  base::Error set(GammaState& process, double brightness, double warmth) {
    auto read = [this](GammaRamp& out) {
      if (readFails) return false;
      out = card;
      return true;
    };
    auto write = [this](const GammaRamp& ramp) {
      ++loads;
      if (loadFails) return false;
      card = ramp;
      return true;
    };
    return process.set(kKey, kIdentity, read, write, brightness, warmth, records);
  }
  // Restores as if the monitor were still on its old name: each identity is answered with kKey.
  void restore(GammaState& process) {
    process.restore([](const std::string&) { return std::string(kKey); },
                    [this](const std::string&, const GammaRamp& ramp) {
                      ++loads;
                      if (loadFails) return false;
                      card = ramp;
                      return true;
                    });
  }
  // Opens the file through a new store instead of `records`, so the answer is what another process
  // would find on disk. A read error fails the test and comes back as nullopt.
  std::optional<GammaRamp> recorded() {
    base::Result<std::optional<GammaRamp>> found = gammaRecordsIn(path)->find(kIdentity);
    EXPECT_TRUE(found) << found.error().message();
    return found ? *found : std::nullopt;
  }

  std::string dir, path;
  std::shared_ptr<GammaRecords> records;
  const GammaRamp calibration = unevenCapture();  // the display's own ramp
  GammaRamp card = calibration;
  bool readFails = false, loadFails = false;
  int loads = 0;
};

// A later process finds the card already dimmed, so the ramp it reads is not the display's own. It
// has to take the recorded one as its capture. Otherwise 0.8 on top of 0.4 would come out near
// 0.32, and switching off would leave the display dim.
TEST_F(GammaRecordsFile, ALaterProcessStartsFromTheRampBeforeAnEarlierOneDimmedAndEnded) {
  // What the later process does first: switch dimming off, dim again, or
  // dim and quit.
  struct Case {
    const char* name;
    double brightness, warmth;
    bool restoreAfter;
  };
  constexpr Case kCases[] = {
      {"switched off", 1, 0, false},
      {"dimmed again", 0.8, 0, false},
      {"dimmed again and quit", 0.8, 0.5, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    card = calibration;
    {
      // The inner scope ends this state without a restore: the card stays dimmed and the record
      // stays in the file, which is the situation the next state must cope with.
      GammaState command;
      ASSERT_TRUE(set(command, 0.4, 0.3).ok());
      ASSERT_NE(card, calibration);
      EXPECT_EQ(recorded(), calibration) << "the own ramp is on disk while dimmed";
    }  // ends without restoring
    GammaState instance;
    ASSERT_TRUE(set(instance, c.brightness, c.warmth).ok());
    EXPECT_EQ(card, scaledRamp(calibration, gains(c.brightness, c.warmth))) << "derived from the own ramp";
    if (c.restoreAfter) restore(instance);
    // Both ways of bringing the own ramp back, a restore and a neutral set, must also remove the
    // record. A record left behind could later be taken for the truth about a display that is no
    // longer dimmed.
    if (c.restoreAfter || (c.brightness == 1 && c.warmth == 0)) {
      EXPECT_EQ(card, calibration);
      EXPECT_FALSE(recorded().has_value()) << "the record goes once the own ramp is back";
    } else {
      EXPECT_EQ(recorded(), calibration);
    }
    // For the cases that are already undimmed this must change nothing; for the one still dimmed
    // it puts the ramp back and clears the file for the next round.
    restore(instance);
    EXPECT_EQ(card, calibration);
  }
}

// Walks one process through the life of a record: none before the first dimming, present while a
// derived ramp is loaded, gone after switching off, and back with the next dimming. A failed
// restore must keep it, since the display still shows the dimmed ramp and the record is what a
// later process would need.
TEST_F(GammaRecordsFile, TheRecordLastsExactlyWhileTheDisplayCarriesADerivedRamp) {
  GammaState process;
  ASSERT_TRUE(set(process, 1, 0).ok());
  EXPECT_FALSE(base::exists(path)) << "nothing dimmed, nothing written";
  ASSERT_TRUE(set(process, 0.5, 0).ok());
  EXPECT_EQ(recorded(), calibration);
  ASSERT_TRUE(set(process, 1, 0).ok());
  EXPECT_FALSE(recorded().has_value()) << "switched off";
  ASSERT_TRUE(set(process, 0.6, 0).ok());
  EXPECT_EQ(recorded(), calibration) << "dimmed again";
  loadFails = true;
  restore(process);
  EXPECT_EQ(recorded(), calibration) << "a restore that failed keeps it";
  loadFails = false;
  restore(process);
  EXPECT_EQ(card, calibration);
  EXPECT_FALSE(recorded().has_value());

  // Captured, but every ramp refused: the display kept its own.
  loadFails = true;
  // With each load refused the card still has its own ramp, so after the restore no record may
  // claim that the display is dimmed.
  EXPECT_FALSE(set(process, 0.5, 0).ok());
  restore(process);
  EXPECT_FALSE(recorded().has_value());
}

TEST_F(GammaRecordsFile, ARecordTheLoadedRampDoesNotDeriveFromIsDropped) {
  // A new calibration was loaded since the record was written.
  GammaRamp older = calibration;
  // The calibration rises with the index, so its reverse falls: entry 255 of red is 1 in the older
  // ramp and 47176 on the card. No scaling of the one gives the other, which is how a stale record
  // is told from a dimming still in place.
  for (auto& channel : older.channels) std::reverse(channel.begin(), channel.end());
  ASSERT_TRUE(records->keep(kIdentity, older).ok());
  {
    GammaState instance;
    ASSERT_TRUE(set(instance, 1, 0).ok());
    EXPECT_EQ(loads, 0) << "switching off leaves the new calibration alone";
    EXPECT_EQ(card, calibration);
    EXPECT_FALSE(recorded().has_value());
  }
  // The same stale record again, this time met by a real dimming. The ramp on the card must become
  // the new capture and replace the old one in the file; a scaled copy of the older ramp would
  // undo the user's new calibration.
  ASSERT_TRUE(records->keep(kIdentity, older).ok());
  GammaState instance;
  ASSERT_TRUE(set(instance, 0.5, 0).ok());
  EXPECT_EQ(card, scaledRamp(calibration, gains(0.5, 0)));
  EXPECT_EQ(recorded(), calibration);
  restore(instance);
  EXPECT_EQ(card, calibration);
}

// With a record present the card still has to be read, to tell whether its ramp derives from the
// recorded one. If that read fails, the question stays open, so neither the card nor the file may
// change.
TEST_F(GammaRecordsFile, AnUnreadableRampWithARecordChangesNothing) {
  {
    GammaState command;
    ASSERT_TRUE(set(command, 0.4, 0).ok());
  }
  GammaRamp dimmed = card;
  readFails = true;
  GammaState instance;
  EXPECT_EQ(set(instance, 1, 0).message(), "display: unable to capture original gamma calibration");
  EXPECT_EQ(card, dimmed);
  EXPECT_EQ(recorded(), calibration) << "kept for a later try";
}

TEST_F(GammaRecordsFile, AFileThatCannotBeReadHoldsNoRecordAndIsReplaced) {
  // Empty text, text that is not JSON, a wrong top-level type and a channel with 2 entries. Each
  // counts as having no record, so the next keep can replace the file. This differs from a path
  // that cannot be read at all, which is an error.
  for (const char* text : {"", "not json", "[]", "{\"device:DELL\": {\"red\": [1, 2]}}"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(base::writeFileAtomic(path, text, ".test-").ok());
    EXPECT_FALSE(recorded().has_value());
    ASSERT_TRUE(records->keep(kIdentity, calibration).ok());
    EXPECT_EQ(recorded(), calibration);
  }
  std::filesystem::remove(path);
  EXPECT_FALSE(recorded().has_value()) << "no file";
  EXPECT_TRUE(records->drop(kIdentity).ok());
  EXPECT_FALSE(base::exists(path)) << "dropping what is not there writes nothing";
}

// Each process reads the whole file, changes it and replaces it: without the
// lock between them most records of one would be lost to the other's.
TEST_F(GammaRecordsFile, TwoProcessesRecordingAtOnceLoseNothing) {
  // Few enough that neither starves the other past the lock's wait under
  // ThreadSanitizer, many enough that without the lock most would be lost.
  constexpr int kEach = 25;
  // Opens a store of its own on the shared path, so the two processes have nothing in common but
  // the file and its lock. The prefixes keep their identities apart, so no record replaces
  // another.
  auto recordMany = [this](const char* prefix) {
    std::shared_ptr<GammaRecords> own = gammaRecordsIn(path);
    for (int i = 0; i < kEach; ++i)
      if (base::Error err = own->keep(prefix + std::to_string(i), calibration); err.failed()) {
        ADD_FAILURE() << prefix << i << ": " << err.message();
        return false;
      }
    return true;
  };
  // A start signal without any data. The child blocks on the read until the last write end is
  // closed, then sees the end of the file and begins.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t child = ::fork();
  // The child has to close its own copy of the write end, or its read would never end. It leaves
  // through _exit so that neither the test runner nor the fixture's destructor runs twice; the
  // destructor would delete the folder under the parent. Its result travels in the exit status,
  // because a failure added in the child does not reach the parent.
  if (child == 0) {
    char c;
    ::close(go[1]);
    (void)!::read(go[0], &c, 1);  // both start together
    ::_exit(recordMany("device:child-") ? 0 : 1);
  }
  ::close(go[0]);
  ::close(go[1]);
  EXPECT_TRUE(recordMany("device:parent-"));
  // Starts at a value that is no success, so a waitpid that fails cannot pass for a child that
  // ended well.
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  base::Result<std::string> text = base::readFile(path);
  ASSERT_TRUE(text);
  base::Result<std::map<std::string, GammaRamp>> all = decodeGammaRecords(*text);
  ASSERT_TRUE(all);
  // 25 records from each side under different names make 50. A lost update, where one process
  // writes back a file it read before the other's change, would show as a smaller count.
  EXPECT_EQ(all->size(), size_t(2 * kEach));
}

// A record that cannot be read may hold the display's own ramp under the
// dimmed one it carries: nothing is dimmed, and nothing written over it.
TEST_F(GammaRecordsFile, ARecordThatCannotBeReadIsNeverTakenForNone) {
  // A directory at the path gives a read error on something that exists, without depending on file
  // permissions.
  std::filesystem::create_directories(path);  // there, but no file to read
  base::Result<std::optional<GammaRamp>> found = records->find(kIdentity);
  ASSERT_FALSE(found);
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the system's own text open.
  EXPECT_EQ(found.error().message().rfind("display: the gamma record cannot be read: ", 0), 0u)
      << found.error().message();
  EXPECT_TRUE(records->keep(kIdentity, calibration).failed());
  EXPECT_TRUE(std::filesystem::is_directory(path));
  GammaState process;
  // Even a neutral setting has to fail here. The display may be carrying a dimming whose original
  // is in the unreadable record, so neither dimming nor doing nothing with a good result would be
  // right.
  for (double brightness : {0.5, 1.0}) {
    SCOPED_TRACE(brightness);
    EXPECT_TRUE(set(process, brightness, 0).failed());
    EXPECT_EQ(card, calibration);
    EXPECT_EQ(loads, 0);
  }
}

// A record store whose writes fail: a full disk, a read-only folder.
class UnwritableRecords final : public GammaRecords {
 public:
  explicit UnwritableRecords(bool dimsUnrecorded) : dimsUnrecorded_(dimsUnrecorded) {}
  // Reports no record without an error, so set goes on to read the card and reaches the failing
  // keep.
  base::Result<std::optional<GammaRamp>> find(const std::string&) override { return std::optional<GammaRamp>(); }
  base::Error keep(const std::string&, const GammaRamp&) override { return base::Error::make("write: disk full"); }
  base::Error drop(const std::string&) override { return {}; }
  // Says whether a display may be dimmed although its own ramp could not be recorded. That is
  // acceptable only for a process that will put the ramp back itself.
  bool dimsUnrecorded() const override { return dimsUnrecorded_; }

 private:
  bool dimsUnrecorded_;
};

// The record must be attempted before the first ramp is loaded. If that fails, a process that
// stays may dim from its capture in memory, while one that ends would leave the display dimmed
// with no trace of its own ramp, so it must stop with the card untouched.
TEST_F(GammaRecordsFile, ADisplayWhoseOwnRampCannotBeRecordedIsDimmedOnlyByWhoPutsItBack) {
  struct Case {
    const char* name;
    bool dimsUnrecorded;
  };
  constexpr Case kCases[] = {{"the tray instance puts it back at quit", true},
                             {"a command ends with the display dimmed", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    card = calibration;
    loads = 0;
    // Replaces the file store of the fixture; the set helper passes this member along, so the rest
    // of the test needs no change.
    records = std::make_shared<UnwritableRecords>(c.dimsUnrecorded);
    GammaState process;
    base::Error err = set(process, 0.5, 0);
    if (c.dimsUnrecorded) {
      EXPECT_TRUE(err.ok()) << err.message();
      EXPECT_EQ(card, scaledRamp(calibration, gains(0.5, 0)));
    } else {
      EXPECT_EQ(err.message(),
                "display: the display's own gamma ramp could not be recorded, so it stays undimmed: write: disk full");
      EXPECT_EQ(card, calibration);
      EXPECT_EQ(loads, 0);
    }
    restore(process);
    EXPECT_EQ(card, calibration);
  }
}

// Keeping a dimming: what another program left on the display, and what
// this process loads over it, records and drops.
TEST_F(GammaRecordsFile, KeepingADimmingAgainstWhatAnotherProgramLoaded) {
  // A calibration of its own: a curve no scaling of the first one gives.
  GammaRamp curve;
  // Raising to the power 0.8 bends the curve, and its end at 65535 lies above the first
  // calibration's 47176, so it cannot be taken for a dimmed copy of it.
  for (size_t c = 0; c < 3; ++c)
    for (size_t i = 0; i < GammaRamp::kEntries; ++i)
      curve.channels[c][i] = static_cast<uint16_t>(65535 * std::pow(i / 255.0, 0.8));
  const GammaRamp dimmed = scaledRamp(calibration, gains(0.4, 0.3));
  GammaRamp eightBits = dimmed;  // as an X server reads it back
  // Keeps the high byte and repeats it in the low one: 0x1234 becomes 0x1212. An entry moves by at
  // most 255, and that difference must still count as the same ramp.
  for (auto& channel : eightBits.channels)
    for (uint16_t& v : channel) v = static_cast<uint16_t>((v >> 8) * 257);
  const GammaRamp halfOwn = scaledRamp(calibration, {0.5, 0.5, 0.5});
  // One row per state another program can leave the card in. kAsSet means the loaded ramp is still
  // there, kReset that it is the own ramp or some other scaling of it, and kNewOwn that it does
  // not derive from the capture and so becomes the new original. `giveUp` matters only for the
  // last two: the outside ramp is then left in place, and both capture and record go.
  struct Case {
    const char* name;
    GammaRamp outside;  // what the card holds at the check
    bool giveUp;
    RampFound found;
    int loads;
    GammaRamp cardAfter;
    std::optional<GammaRamp> recordAfter;
    bool captured;  // a capture stays to be put back at quit
  };
  const Case cases[] = {
      {"as set", dimmed, false, RampFound::kAsSet, 0, dimmed, calibration, true},
      {"as set, read back at 8 bits", eightBits, false, RampFound::kAsSet, 0, eightBits, calibration, true},
      {"its own ramp put back", calibration, false, RampFound::kReset, 1, dimmed, calibration, true},
      {"another dimming of its own ramp", halfOwn, false, RampFound::kReset, 1, dimmed, calibration, true},
      {"a new calibration", curve, false, RampFound::kNewOwn, 1, scaledRamp(curve, gains(0.4, 0.3)), curve, true},
      {"its own ramp put back, given up", calibration, true, RampFound::kReset, 0, calibration, std::nullopt, false},
      {"a new calibration, given up", curve, true, RampFound::kNewOwn, 0, curve, std::nullopt, false},
      {"as set, not given up", dimmed, true, RampFound::kAsSet, 0, dimmed, calibration, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card = calibration;
    GammaState process;
    ASSERT_TRUE(set(process, 0.4, 0.3).ok());
    ASSERT_EQ(card, dimmed);
    card = c.outside;
    loads = 0;
    int reads = 0;
    // No record store is passed here, yet the file must follow what is found: a new calibration
    // replaces the recorded ramp, and giving up removes it. The ramp is read once, and that single
    // read decides all of it.
    RampKept kept = process.keep(
        kKey, kIdentity,
        [&](GammaRamp& out) {
          ++reads;
          out = card;
          return true;
        },
        [&](const GammaRamp& ramp) {
          ++loads;
          card = ramp;
          return true;
        },
        0.4, 0.3, c.giveUp);
    EXPECT_TRUE(kept.error.ok()) << kept.error.message();
    EXPECT_EQ(kept.found, c.found);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(loads, c.loads);
    EXPECT_EQ(card, c.cardAfter);
    EXPECT_EQ(recorded(), c.recordAfter);
    EXPECT_EQ(process.capture(kIdentity).has_value(), c.captured);
    // Quitting puts back the display's own ramp as it stands now, or,
    // given up, leaves the other program's alone.
    restore(process);
    // For a new calibration that was kept, the ramp put back is `curve` and not the one from
    // before the dimming. `recordAfter` has a value in each row that keeps a capture, so it can be
    // dereferenced.
    EXPECT_EQ(card, c.captured ? *c.recordAfter : c.outside);
    EXPECT_FALSE(recorded().has_value());
    // A check with nothing dimmed asks the card nothing.
    reads = 0;
    // The restore above has emptied the state, so keep must return kNotDimmed before it touches
    // the card.
    RampKept after = process.keep(
        kKey, kIdentity,
        [&](GammaRamp&) {
          ++reads;
          return true;
        },
        [](const GammaRamp&) { return true; }, 0.4, 0.3, false);
    EXPECT_EQ(after.found, RampFound::kNotDimmed);
    EXPECT_EQ(reads, 0);
  }
}

// Three ways to have nothing to keep. Switching off ends the dimming, so what follows on the card
// is no longer this process's business, and neither a record nor a dimmed card left by another
// process makes the dimming its own. In each case keep must call neither callback.
TEST_F(GammaRecordsFile, KeepingFindsNothingToKeepUnlessThisProcessDimmed) {
  struct Case {
    const char* name;
    std::function<void(GammaState&)> before;
  };
  const Case cases[] = {
      {"never dimmed", [](GammaState&) {}},
      {"dimmed, then switched off",
       [this](GammaState& p) {
         ASSERT_TRUE(set(p, 0.5, 0).ok());
         ASSERT_TRUE(set(p, 1, 0).ok());
       }},
      {"dimmed by another process",
       [this](GammaState&) {
         GammaState other;
         ASSERT_TRUE(set(other, 0.5, 0).ok());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card = calibration;
    GammaState process;
    c.before(process);
    const GammaRamp before = card;
    int calls = 0;
    // The reader would offer the undimmed calibration, which looks like a reset. A keep that
    // wrongly went ahead would therefore be caught by the call count.
    RampKept kept = process.keep(
        kKey, kIdentity,
        [&](GammaRamp& out) {
          ++calls;
          out = calibration;
          return true;
        },
        [&](const GammaRamp&) {
          ++calls;
          return true;
        },
        0.5, 0, false);
    EXPECT_EQ(kept.found, RampFound::kNotDimmed);
    EXPECT_TRUE(kept.error.ok());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(card, before);
    (void)gammaRecordsIn(path)->drop(kIdentity);
  }
}

TEST_F(GammaRecordsFile, AnUnreadableRampIsKeptAsItWas) {
  GammaState process;
  ASSERT_TRUE(set(process, 0.5, 0).ok());
  const GammaRamp dimmed = card;
  loads = 0;
  RampKept kept = process.keep(
      kKey, kIdentity, [](GammaRamp&) { return false; },
      [this](const GammaRamp&) {
        ++loads;
        return true;
      },
      0.5, 0, false);
  // The same value as for a display that is not dimmed, so a caller has to look at the error to
  // tell the two apart. The capture stays, and the restore at the end can still use it.
  EXPECT_EQ(kept.found, RampFound::kNotDimmed);
  EXPECT_EQ(kept.error.message(), "display: unable to read the gamma ramp");
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(card, dimmed);
  EXPECT_TRUE(process.capture(kIdentity).has_value());
  restore(process);
}

// Checks the text form in both directions, then the reader's tolerance for single bad entries. The
// second identity holds quotes and backslashes, which only survive if the writer escapes them and
// the reader undoes it.
TEST(GammaRecordsText, EncodesAndDecodesEachIdentitysRamp) {
  GammaRamp linear;
  for (auto& channel : linear.channels)
    for (size_t i = 0; i < GammaRamp::kEntries; ++i) channel[i] = static_cast<uint16_t>(i * 257);
  const std::map<std::string, GammaRamp> both = {{"device:DELL", unevenCapture()},
                                                 {"device:\"quoted\\\\name\"", linear}};
  base::Result<std::map<std::string, GammaRamp>> back = decodeGammaRecords(encodeGammaRecords(both));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, both);
  EXPECT_EQ(encodeGammaRecords({}), "{}\n");

  // The text of one whole channel, 0, 257 and so on up to 255 × 257 = 65535, the same values as in
  // `linear`.
  std::string channel = "[";
  for (size_t i = 0; i < GammaRamp::kEntries; ++i) channel += (i ? "," : "") + std::to_string(i * 257);
  channel += "]";
  // Builds one record with a chosen red channel. The upper-case key and the unknown member "later"
  // must not stop the entry from being read.
  auto entry = [&](const std::string& red) {
    return "{\"RED\": " + red + ", \"green\": " + channel + ", \"blue\": " + channel + ", \"later\": 1}";
  };
  std::string big = channel;
  // Position 1 is the first entry, the single digit 0 after the bracket. It becomes 65536, one
  // more than 16 bits can hold, which must be rejected and not wrapped round to 0.
  big.replace(1, 1, "65536");
  std::string fraction = channel;
  fraction.replace(1, 1, "0.5");
  // Bad entries are dropped one by one while the good one stays. "two" appears twice, first whole
  // and then as the number 5; the later value counts, so nothing is left of it. Only a broken
  // document or a top level that is no object makes the whole decoding fail.
  base::Result<std::map<std::string, GammaRamp>> mixed = decodeGammaRecords(
      "{\"good\": " + entry(channel) + ", \"short\": " + entry("[1]") + ", \"big\": " + entry(big) +
      ", \"fraction\": " + entry(fraction) + ", \"two\": " + entry(channel) + ", \"two\": 5, \"none\": null}");
  ASSERT_TRUE(mixed) << mixed.error().message();
  ASSERT_EQ(mixed->size(), 1u) << "only whole entries count, and the last of a name";
  EXPECT_EQ(mixed->at("good"), linear);
  EXPECT_FALSE(decodeGammaRecords("[]"));
  EXPECT_FALSE(decodeGammaRecords("{"));
}

// The test that tells a dimming in place from a new calibration. Each ramp that set can load must
// be recognised, which includes the relaxed ones of later attempts and the all-black one at
// brightness 0; a false negative would take a dimmed ramp for an original.
TEST(GammaDerivedFrom, EveryRampOfTheLadderAndNothingElse) {
  const GammaRamp capture = unevenCapture();
  for (double brightness : {1.0, 0.9, 0.5, 0.2, 0.0})
    for (double warmth : {0.0, 0.3, 1.0})
      for (int attempt : {0, 7, 13, 20}) {
        GammaRamp ramp = scaledRamp(capture, relaxedGains(gains(brightness, warmth), attempt));
        EXPECT_TRUE(derivedFrom(ramp, capture)) << brightness << " " << warmth << " attempt " << attempt;
      }
  // As an X server gives it back: 8 bits per entry.
  GammaRamp eightBits = scaledRamp(capture, gains(0.4, 0.3));
  for (auto& channel : eightBits.channels)
    for (uint16_t& v : channel) v = static_cast<uint16_t>((v >> 8) * 257);
  // Entry 200 of green goes from 37002 to 37302. Scales do not exceed 1, so a derived ramp cannot
  // be brighter than its original, and 300 is more than the 255 that reading back in 8 bits can
  // account for.
  GammaRamp brighter = capture;
  brighter.channels[1][200] += 300;
  // Entry 10 of red is 1851 in the capture and 925 when halved; adding 600 gives 1525. That is
  // still below the original, so it must be refused for not fitting the scale of the rest of its
  // channel.
  GammaRamp curved = scaledRamp(capture, {0.5, 0.5, 0.5});
  curved.channels[0][10] += 600;
  GammaRamp zeroes{};
  // Against an original of zeroes there is no ratio to work with. Any scale leaves black at black,
  // so an entry of 300 cannot come from it.
  GammaRamp lifted{};
  lifted.channels[2][0] = 300;
  const struct {
    const char* name;
    GammaRamp ramp, original;
    bool want;
  } cases[] = {
      {"read back in 8 bits", eightBits, capture, true},
      {"a channel brighter than the original", brighter, capture, false},
      {"a bent curve", curved, capture, false},
      {"another calibration", capture, scaledRamp(capture, {0.5, 0.5, 0.5}), false},
      {"a black original stays black", lifted, zeroes, false},
      {"black from black", zeroes, zeroes, true},
  };
  for (const auto& c : cases) EXPECT_EQ(derivedFrom(c.ramp, c.original), c.want) << c.name;
}

// setGamma and restoreGamma over the simulated Windows, with the
// process-wide captures emptied after every test.
struct GammaOnWindows : ::testing::Test {
  static constexpr const char* kDellPath = R"(\\?\DISPLAY#DELA0F3#5&2c3d4e&0&UID4353#{e6f07b5f})";
  static constexpr const char* kLgPath = R"(\\?\DISPLAY#GSM5B7F#5&9f8e7d&0&UID4354#{e6f07b5f})";

  void SetUp() override {
    // The interface path is what the identity follows: tests that change it make the same GDI name
    // belong to another monitor.
    win.addSource({.gdiName = kKey, .primary = true, .monitors = {{.interfacePath = kDellPath}}});
    win.gamma[kKey];
  }
  void TearDown() override {
    // Gives each card a fresh default state first, without the refusals and failures a test may
    // have set. The restore can then succeed and empty the process-wide captures, which would
    // otherwise reach into the next test.
    for (auto& [name, g] : win.gamma) g = SimulatedWindows::Gamma{};
    restoreGamma();
    EXPECT_TRUE(gammaCaptures().empty());
    EXPECT_EQ(win.openContexts(), 0) << "every device context is released";
  }
  // Enumerates anew on each call, so it shows the topology as it is now. Tests that need the
  // earlier view keep their own copy.
  Monitor monitor() { return all().at(0); }
  SimulatedWindows::Gamma& card() { return win.gamma[kKey]; }

  SimulatedWindows win;
  // Declared after `win`, which it refers to, so it is destroyed first and the simulation outlives
  // its use.
  ScopedApi use{win};
};

TEST_F(GammaOnWindows, DimsAndRestoresTheCapturedRamp) {
  Monitor m = monitor();
  ASSERT_TRUE(setGamma(m, 0.5, 0).ok());
  EXPECT_EQ(card().ramp[255], 32767);  // 65535 × 0.5, truncated
  EXPECT_EQ(win.openContexts(), 0);
  restoreGamma();
  EXPECT_EQ(card().ramp, SimulatedWindows::linearRamp());
  // One load for the dimming and one for the restore.
  EXPECT_EQ(card().loads, 2);
}

// Runs keepGamma twice on one dimmed display, first untouched and then reset to the linear ramp.
// Both end with the dimmed ramp on the card, but only the reset may cost a load, since a check
// that reloaded each time would disturb the display for nothing.
TEST_F(GammaOnWindows, KeepingReadsTheRampOnceAndLoadsOnlyWhenItChanged) {
  Monitor m = monitor();
  ASSERT_TRUE(setGamma(m, 0.5, 0).ok());
  const SimulatedWindows::Ramp dimmed = card().ramp;
  struct Case {
    const char* name;
    bool reset;
    RampFound found;
    int loads;
  };
  constexpr Case kCases[] = {{"as set", false, RampFound::kAsSet, 0}, {"reset", true, RampFound::kReset, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.reset) card().ramp = SimulatedWindows::linearRamp();
    card().reads = card().loads = 0;
    RampKept kept = keepGamma(m, 0.5, 0, false);
    EXPECT_EQ(kept.found, c.found);
    EXPECT_TRUE(kept.error.ok()) << kept.error.message();
    EXPECT_EQ(card().reads, 1);
    EXPECT_EQ(card().loads, c.loads);
    EXPECT_EQ(card().ramp, dimmed);
    EXPECT_EQ(win.openContexts(), 0);
  }
}

// The ladder through the Windows layer: a rule that refuses anything dimmer than 0.6 is met at
// attempt 12, so 13 loads are made. With a card that refuses everything afterwards, the message
// changes from a limited dimming to a refusal.
TEST_F(GammaOnWindows, SystemLimitWithARefusalRule) {
  card().accepts = SimulatedWindows::refuseDimmerThan(0.6);
  base::Error err = setGamma(monitor(), 0.5, 0);
  EXPECT_TRUE(err.is(kErrDimmingLimited)) << err.message();
  EXPECT_EQ(card().loads, 13) << "attempts 0..12";
  // 0.6 × 65535 = 39321; the margin of 1 allows for truncation when the scale is computed in
  // floating point.
  EXPECT_NEAR(card().ramp[255], 0.6 * 65535, 1);

  card().accepts = [](const SimulatedWindows::Ramp&) { return false; };
  EXPECT_EQ(setGamma(monitor(), 0.2, 0).message(), "display: Windows refused the gamma ramp");
}

TEST_F(GammaOnWindows, NeutralOnANeverDimmedDisplayCallsNothingAfterTheContext) {
  ASSERT_TRUE(setGamma(monitor(), 1, 0).ok());
  EXPECT_EQ(card().reads, 0);
  EXPECT_EQ(card().loads, 0);
  EXPECT_FALSE(gammaCaptures().capture(monitor().identity).has_value());
}

TEST_F(GammaOnWindows, RestoreWithNothingDimmedAsksWindowsNothing) {
  ASSERT_TRUE(setGamma(monitor(), 1, 0).ok());
  // Cleared only now, because monitor() has enumerated the displays itself.
  win.enumCalls = 0;
  restoreGamma();
  EXPECT_EQ(win.enumCalls, 0) << "the displays are enumerated only for a capture to put back";
  EXPECT_EQ(card().loads, 0);
}

// Two reasons to stop before any load: the name gives no device context, or the monitor behind it
// is not the one in the caller's list. The second one prevents a stale Monitor from dimming
// whatever has taken its place.
TEST_F(GammaOnWindows, Refusals) {
  Monitor m = monitor();
  card().noContext = true;
  EXPECT_EQ(setGamma(m, 0.5, 0).message(), "display: no device context");
  card().noContext = false;
  win.source(0).monitors[0].interfacePath = kLgPath;
  EXPECT_EQ(setGamma(m, 0.5, 0).message(), "display: monitor identity changed; refresh displays");
  EXPECT_EQ(card().loads, 0);
}

TEST_F(GammaOnWindows, RestoreLeavesAMonitorThatTookOverTheNameAlone) {
  ASSERT_TRUE(setGamma(monitor(), 0.5, 0).ok());
  // The dimmed monitor is unplugged; another one now has the GDI name.
  win.source(0).monitors[0].interfacePath = kLgPath;
  // 768 is 3 channels of 256 entries. The flat 50000 differs from the linear ramp, so a capture
  // loaded here by mistake would be visible.
  SimulatedWindows::Ramp lgRamp(768, 50000);
  card() = SimulatedWindows::Gamma{.ramp = lgRamp};
  restoreGamma();
  EXPECT_EQ(card().ramp, lgRamp);
  EXPECT_EQ(card().loads, 0);
}

// A capture is given up only after its load succeeded. The first restore fails and must leave it
// for the second, which then puts the ramp back and drops it.
TEST_F(GammaOnWindows, RestoreRetriesAfterAFailedLoad) {
  ASSERT_TRUE(setGamma(monitor(), 0.5, 0).ok());
  card().loadFails = true;
  restoreGamma();
  EXPECT_TRUE(gammaCaptures().capture(monitor().identity).has_value());
  card().loadFails = false;
  restoreGamma();
  EXPECT_EQ(card().ramp, SimulatedWindows::linearRamp());
  EXPECT_FALSE(gammaCaptures().capture(monitor().identity).has_value());
}

// Two displays whose monitors trade GDI names, as a new topology, a re-plug
// or the end of a clone can do. The loaded ramp goes with its monitor, so the
// dimmed one still shows its dimmed ramp under its new name.
struct GammaAfterTopologyChange : GammaOnWindows {
  static constexpr const char* kSecond = R"(\\.\DISPLAY2)";
  void SetUp() override {
    GammaOnWindows::SetUp();
    win.addSource({.gdiName = kSecond, .monitors = {{.interfacePath = kLgPath}}});
    win.gamma[kSecond].ramp = lgRamp;
  }
  // Replaces the base version without calling it and without resetting the cards, so the restore
  // runs against the topology and the ramps as the test left them. The captures must still end up
  // empty.
  void TearDown() override {
    restoreGamma();
    EXPECT_TRUE(gammaCaptures().empty());
    EXPECT_EQ(win.openContexts(), 0);
  }
  // DISPLAY1 now drives the LG and DISPLAY2 the Dell.
  void swapMonitors() {
    // Monitors and ramps are swapped together, since a real ramp stays with its display. The
    // counters are cleared last, so what a test sees afterwards comes from its own calls.
    std::swap(win.source(0).monitors, win.source(1).monitors);
    std::swap(win.gamma[kKey], win.gamma[kSecond]);
    for (auto& [name, g] : win.gamma) g.loads = g.reads = 0;
  }
  // Looks the name up in a new enumeration, so after a swap it returns the monitor that has the
  // name now, with its new identity.
  Monitor on(const char* handle) {
    for (const Monitor& m : all())
      if (m.handle == handle) return m;
    ADD_FAILURE() << "no display " << handle;
    return {};
  }

  SimulatedWindows::Ramp lgRamp = SimulatedWindows::Ramp(768, 50000);  // the LG's own calibration
};

TEST_F(GammaAfterTopologyChange, RestorePutsTheRampBackWhereTheMonitorWentAndNowhereElse) {
  ASSERT_TRUE(setGamma(on(kKey), 0.5, 0).ok());
  swapMonitors();
  // Confirms that the swap put the LG on DISPLAY1 before the restore, or the checks below would
  // prove nothing.
  ASSERT_EQ(card().ramp, lgRamp);
  restoreGamma();
  EXPECT_EQ(win.gamma[kSecond].ramp, SimulatedWindows::linearRamp()) << "the Dell is undimmed";
  EXPECT_EQ(win.gamma[kKey].ramp, lgRamp) << "the LG keeps its own ramp";
  EXPECT_EQ(win.gamma[kKey].loads, 0);
  EXPECT_TRUE(gammaCaptures().empty());
}

TEST_F(GammaAfterTopologyChange, DimmingTheNewOwnerOfANameKeepsTheCaptureOfTheMonitorThatLeft) {
  ASSERT_TRUE(setGamma(on(kKey), 0.5, 0).ok());
  swapMonitors();
  // This call meets a capture made under the same name for another monitor. It must neither use
  // nor replace that one: the LG is read for itself, and 50000 × 0.8 gives 40000.
  ASSERT_TRUE(setGamma(on(kKey), 0.8, 0).ok());  // the LG, now on DISPLAY1
  EXPECT_EQ(card().ramp[0], static_cast<uint16_t>(50000 * 0.8));
  // The Dell again, under its new name: dimmed from its own capture.
  ASSERT_TRUE(setGamma(on(kSecond), 0.4, 0).ok());
  // 65535 × 0.4 = 26214, scaled from the Dell's full ramp. Starting from the half-bright ramp on
  // the card would give about 13107.
  EXPECT_EQ(win.gamma[kSecond].ramp[255], static_cast<uint16_t>(65535 * 0.4));
  EXPECT_EQ(win.gamma[kSecond].reads, 0) << "its dimmed ramp is never taken for an original";
  restoreGamma();
  EXPECT_EQ(win.gamma[kSecond].ramp, SimulatedWindows::linearRamp());
  EXPECT_EQ(win.gamma[kKey].ramp, lgRamp);
}

// A name that drives two monitors cannot be matched to either capture, and loading one would put
// its ramp on both screens. Neither is loaded, and as no display carries the old identities any
// more, both captures go.
TEST_F(GammaAfterTopologyChange, CloneOfTwoMonitorsOnOneNameTakesNeitherRamp) {
  ASSERT_TRUE(setGamma(on(kKey), 0.5, 0).ok());
  ASSERT_TRUE(setGamma(on(kSecond), 0.5, 0).ok());
  // Cloned: both monitors on DISPLAY2, which has no single identity.
  win.source(1).monitors.push_back(win.source(0).monitors[0]);
  win.source(0).monitors.clear();
  win.source(0).attached = false;
  for (auto& [name, g] : win.gamma) g.loads = 0;
  restoreGamma();
  EXPECT_EQ(win.gamma[kSecond].loads, 0);
  EXPECT_EQ(win.gamma[kKey].loads, 0);
  EXPECT_TRUE(gammaCaptures().empty()) << "captures whose identity is gone are dropped";
}

// The captures are shared by every thread: set and restore must serialise,
// ramp reads and loads included (the "card" below has no lock of its own).
TEST(GammaConcurrency, SetAndRestoreFromManyThreads) {
  GammaState state;
  GammaRamp card = unevenCapture();
  int loads = 0;
  auto read = [&](GammaRamp& out) {
    out = card;
    return true;
  };
  auto write = [&](const GammaRamp& ramp) {
    card = ramp;
    ++loads;
    return true;
  };
  auto handleOf = [](const std::string&) { return std::string(kKey); };
  auto restoreWrite = [&](const std::string&, const GammaRamp& ramp) { return write(ramp); };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is copied because the loop variable changes while the threads run. The single results
    // are ignored: which call wins is open, and what counts is the state after the last restore.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if ((i + t) % 3 == 0) {
          state.restore(handleOf, restoreWrite);
        } else if ((i + t) % 3 == 1 && t % 2 == 0) {
          (void)state.keep(kKey, kIdentity, read, write, 0.3, 0.1 * t, i % 5 == 0);
        } else {
          (void)state.set(kKey, kIdentity, read, write, 0.3 + 0.01 * i, 0.1 * t);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // Threads may end on a set, so one more restore is needed before the state can be expected to be
  // empty.
  state.restore(handleOf, restoreWrite);
  EXPECT_TRUE(state.empty());
  EXPECT_GT(loads, 0);
}

// The same mixture through the process-wide functions. Odd threads record to the file and even
// ones pass no store, so the last dimming before a restore may be of either kind; after the final
// restore the linear ramp must be back and no record left.
TEST_F(GammaOnWindows, SetGammaAndRestoreGammaFromManyThreads) {
  char pattern[] = "/tmp/vexo-gamma-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  // The records file too is only reached under the captures' lock.
  std::shared_ptr<GammaRecords> records = gammaRecordsIn(base::joinPath(dir, "gamma.json"));
  Monitor m = monitor();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each thread gets its own copy of the monitor and of the shared pointer, so the captures, the
    // simulated card and the file are what they contend for.
    threads.emplace_back([m, t, records] {
      for (int i = 0; i < 20; ++i) {
        // A restore on every fourth round, shifted by the thread number, so that in each round one
        // thread restores while the others dim.
        if (i % 4 == t % 4) {
          restoreGamma();
        } else {
          (void)setGamma(m, 0.4 + 0.02 * i, 0.2, t % 2 ? records : nullptr);
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  restoreGamma();
  EXPECT_EQ(card().ramp, SimulatedWindows::linearRamp());
  EXPECT_FALSE(records->find(m.identity).value().has_value()) << "the ramp is back: nothing recorded";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace display

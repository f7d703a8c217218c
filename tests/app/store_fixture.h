// A store on a simulated Windows, a test-driven main loop and, per monitor,
// a fake DDC/CI transport the test can gate, slow down or make fail.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <memory>
#include <string>
#include <thread>

#include "app/store/store.h"
#include "display/api.h"
#include "support/fake_transport.h"
#include "support/simulated_windows.h"
#include "support/test_main_loop.h"

namespace app {

// Outcomes by name in the tests' messages.
inline std::ostream& operator<<(std::ostream& out, Outcome outcome) {
  // There is no default label; a value outside the listed ones falls through to the line after the
  // switch and is printed as a number.
  switch (outcome) {
    case Outcome::kNone: return out << "kNone";
    case Outcome::kAdjusting: return out << "kAdjusting";
    case Outcome::kSent: return out << "kSent";
    case Outcome::kUnconfirmed: return out << "kUnconfirmed";
    case Outcome::kDiffers: return out << "kDiffers";
    case Outcome::kFailed: return out << "kFailed";
    case Outcome::kApplied: return out << "kApplied";
  }
  return out << static_cast<int>(outcome);
}

inline std::ostream& operator<<(std::ostream& out, const SoftwareSettings& s) {
  return out << "{" << s.brightness << ", " << s.warmth << (s.enabled ? ", on}" : ", off}");
}

class StoreTest : public ::testing::Test {
 protected:
  static constexpr const char* kPathA = R"(\\?\DISPLAY#DELA0F3#5&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
  static constexpr const char* kPathB = R"(\\?\DISPLAY#GSM5B7F#5&2&0&UID2#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
  // An identity is "device:" followed by the interface path, so each kId must repeat its kPath
  // exactly or monitorFor would make a second, unrelated fake.
  static constexpr const char* kIdA =
      "device:"
      R"(\\?\DISPLAY#DELA0F3#5&1&0&UID1#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
  static constexpr const char* kIdB =
      "device:"
      R"(\\?\DISPLAY#GSM5B7F#5&2&0&UID2#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
  static constexpr const char* kPathC = R"(\\?\DISPLAY#BNQ8060#5&3&0&UID3#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";
  static constexpr const char* kIdC =
      "device:"
      R"(\\?\DISPLAY#BNQ8060#5&3&0&UID3#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";

  StoreTest() {
    char pattern[] = "/tmp/vexo-store-XXXXXX";
    // mkdtemp fills in the X characters in place and returns the same buffer; dir_ takes a copy
    // before the array goes out of scope.
    dir_ = mkdtemp(pattern);
  }

  // The order matters: held reads and writes are let go first, or the tasks drain waits for could
  // not end. The store goes next, and the directory it uses last.
  ~StoreTest() override {
    release();
    if (s_) {
      s_->shutdown();  // closes the channels in the background
      drain();
      s_.reset();
    }
    std::filesystem::remove_all(dir_);
  }

  // The primary display behind the fake monitor, which answers only `codes`
  // (each 50 of 100; every code when empty), and the store started on it.
  void startAnswering(const std::vector<uint8_t>& codes) {
    attach(0, true);
    if (!codes.empty()) {
      with(kIdA, [&](auto& st) {
        st.answers.clear();
        for (uint8_t c : codes) st.answers[c] = {.current = 50, .maximum = 100, .ok = true};
      });
    }
    start();
    drain();
  }

  // Display n (0, 1 or 2) with a mode list; attached now.
  void attach(int n, bool primary = false) {
    static constexpr const char* kGdi[] = {R"(\\.\DISPLAY1)", R"(\\.\DISPLAY2)", R"(\\.\DISPLAY3)"};
    static constexpr const char* kPaths[] = {kPathA, kPathB, kPathC};
    static constexpr const char* kNames[] = {"DELL U2720Q", "LG ULTRAGEAR", "BenQ PD2700U"};
    const char* gdi = kGdi[n];
    win_.addSource({.gdiName = gdi,
                    .primary = primary,
                    .monitors = {{.interfacePath = kPaths[n]}},
                    .target = support::SimTarget{.friendlyName = kNames[n]}});
    win_.modeLists[gdi] = {
        .modes = {{.width = 1920, .height = 1080, .rate = 60}, {.width = 2560, .height = 1440, .rate = 144}},
        .current = support::SimulatedWindows::SimMode{.width = 1920, .height = 1080, .rate = 60}};
  }

  // The fake monitor behind an identity; answers every code with 50 of 100
  // until the test says otherwise.
  std::shared_ptr<support::FakeTransport::State> monitorFor(const std::string& id) {
    // Locked because background tasks reach this through openDDC while the test calls it too.
    std::lock_guard<std::mutex> lock(devicesMu_);
    auto& st = devices_[id];
    if (!st) st = support::FakeTransport::allCodes(50, 100);
    return st;
  }

  // What the monitor answers for `code` from now on; `ok` false: it does not.
  void answer(const std::string& id, uint8_t code, int64_t current, int64_t maximum, bool ok = true) {
    auto st = monitorFor(id);
    std::lock_guard<std::mutex> lock(st->mu);
    if (ok) {
      st->answers[code] = {.current = current, .maximum = maximum, .ok = true};
    } else {
      // A code with no entry is one the monitor does not answer.
      st->answers.erase(code);
    }
  }
  template <class Fn>
  void with(const std::string& id, Fn fn) {
    auto st = monitorFor(id);
    // fn runs with the monitor's mutex held, so it must not call answer or with for the same
    // monitor, which would lock it twice.
    std::lock_guard<std::mutex> lock(st->mu);
    fn(*st);
  }

  StoreEnv makeEnv() {
    StoreEnv env;
    env.dataDir = dir_;
    // drain judges the store's work by background_, so the store has to run its tasks through this
    // object.
    env.background = background_;
    env.openAtLogin = [this] { return login_; };
    env.setOpenAtLogin = [this](bool on) {
      // A preset error is returned before login_ changes, as when the system refuses the setting.
      if (loginError_.failed()) return loginError_;
      login_ = on;
      return base::Error();
    };
    env.openDDC = [this](const display::Monitor& m) -> base::Result<std::shared_ptr<display::DDC>> {
      {
        // The inner scope lets go of the mutex before monitorFor locks it again; std::mutex is not
        // recursive.
        std::lock_guard<std::mutex> lock(devicesMu_);
        if (unreachable_.contains(m.id())) return base::Error::make("display: no physical monitor");
      }
      // Keyed by the identity, as Monitor::openDDC does.
      return display::DDC::openDDC(std::make_unique<support::FakeTransport>(monitorFor(m.id())), m.id());
    };
    return env;
  }

  void start() {
    s_ = makeStore(loop_, makeEnv());
    // Set after makeStore returns, so redraws_ does not count anything that happens during
    // construction.
    s_->redraw = [this] { ++redraws_; };
  }

  // Runs posted results until every background task has ended.
  void drain() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      loop_.runPending();
      // idle is asked first: a task may post a result just before it ends, and the check of the
      // loop then still sees it. The other way round, that result could be missed.
      if (background_.idle() && loop_.pending() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "background tasks did not end";
  }

  // Runs posted results until `done` holds or every task has ended.
  template <class Pred>
  bool runUntil(Pred done) {
    // Ends when done holds or after ten seconds; the return value tells which, so callers should
    // assert it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      loop_.runPending();
      if (done()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // Closed at least once, and never on the main thread.
  void expectClosedInTheBackground(const std::string& id) {
    // Compares with the calling thread, so call it from the test's main thread.
    with(id, [&](auto& st) {
      EXPECT_GE(st.closes, 1) << id;
      EXPECT_NE(st.closedOn, std::this_thread::get_id()) << id << " closed on the main thread";
    });
  }

  void release() {
    std::lock_guard<std::mutex> lock(devicesMu_);
    for (auto& [id, st] : devices_) st->release();
  }

  std::string dir_;
  support::SimulatedWindows win_;
  // Declared after win_ and so destroyed before it; the simulated system outlives its use.
  display::ScopedApi use_{win_};
  support::TestMainLoop loop_;
  Tasks background_;
  std::mutex devicesMu_;
  std::map<std::string, std::shared_ptr<support::FakeTransport::State>> devices_;
  // Identities whose channel cannot be opened; openDDC reads the set under devicesMu_.
  std::set<std::string> unreachable_;
  bool login_ = false;
  base::Error loginError_;
  int redraws_ = 0;
  // Declared last, so even without the explicit reset it would be destroyed before the loop and
  // the state its callbacks use.
  std::unique_ptr<Store> s_;
};

}  // namespace app

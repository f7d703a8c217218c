/*
 * Checks how a Monitor value becomes a DDC transport or a probed DDC channel, and that physical
 * monitor handles are given back on success and failure alike. A test describes displays in a
 * SimulatedWindows, installs it with ScopedApi, opens through ddcTransport() or openDDC(), and
 * then reads the simulation's counters. Those counters show how far an opening got: no destroy
 * call means that no handles were obtained, one means that they were obtained and released.
 */
#include "display/ddc_transport.h"

#include <gtest/gtest.h>

#include <thread>

#include "display/ddc.h"
#include "support/capabilities_fixtures.h"
#include "support/simulated_windows.h"

namespace display {
namespace {

using support::SimulatedWindows;
using SimDisplayMonitor = SimulatedWindows::SimDisplayMonitor;
using SimPhysicalMonitor = SimulatedWindows::SimPhysicalMonitor;

constexpr const char* kDisplay1 = R"(\\.\DISPLAY1)";
constexpr const char* kDisplay2 = R"(\\.\DISPLAY2)";
// The identity test below expects this interface path with "device:" in front as the monitor's
// identity.
constexpr const char* kDellPath = R"(\\?\DISPLAY#DELA0F3#5&2c3d4e&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7})";

// Code 0x87 is present but marked as failing, while 0x62 is absent, so tests can cover a refused
// code and an unknown one; both must end in a failed read.
SimPhysicalMonitor ddcMonitor() {
  return SimPhysicalMonitor{
      .vcp = {{0x10, {.current = 40, .maximum = 100}},
              {0x12, {.current = 75, .maximum = 100}},
              {0x60, {.current = 0x0F, .maximum = 0x12}},
              {0x87, {.current = 5, .maximum = 10, .fails = true}}},
      .capabilities = std::string(support::kCapsOffice27),
  };
}

// Leaves the identity unset. Tests that use it without adding a source still open a transport, so
// an unset identity must not lead to the changed-identity refusal.
Monitor monitorOn(const char* gdiName) { return Monitor{.name = "Test", .handle = gdiName}; }

TEST(DisplayMonitors, ListsHandlesInOrderForConcurrentCallers) {
  SimulatedWindows win;
  uintptr_t first = win.addDisplayMonitor({.device = kDisplay1});
  uintptr_t second = win.addDisplayMonitor({.device = kDisplay2});
  ScopedApi use(win);
  std::vector<std::thread> threads;
  // Mismatches from the 8 × 200 calls are counted atomically and asserted once after the joins, on
  // the test's own thread.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (displayMonitors() != std::vector<uintptr_t>{first, second}) wrong.fetch_add(1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

// The failures up to and including the fetch of the physical monitors leave no handles to destroy.
// The ambiguous cases have fetched them and must release the whole array in one call. A count of
// 64 still gets as far as the fetch; 65 is turned down with no handle to destroy.
TEST(DDCTransportOfMonitor, Refusals) {
  constexpr const char* kNone = "display: no physical monitor";
  constexpr const char* kAmbiguous = "display: ambiguous logical display has multiple physical monitors; DDC disabled";
  struct Case {
    const char* name;
    SimDisplayMonitor display;
    const char* want;
    int destroyCalls;
  };
  const Case cases[] = {
      {"no monitor with the GDI name", {.device = kDisplay2, .physical = {ddcMonitor()}}, kNone, 0},
      {"monitor info fails", {.device = kDisplay1, .physical = {ddcMonitor()}, .infoFails = true}, kNone, 0},
      {"count fails", {.device = kDisplay1, .physical = {ddcMonitor()}, .countFails = true}, kNone, 0},
      {"count 0", {.device = kDisplay1}, kNone, 0},
      {"count 65", {.device = kDisplay1, .physical = {ddcMonitor()}, .reportedCount = 65}, kNone, 0},
      {"physical monitors fail", {.device = kDisplay1, .physical = {ddcMonitor()}, .physicalFails = true}, kNone, 0},
      {"two physical monitors", {.device = kDisplay1, .physical = {ddcMonitor(), ddcMonitor()}}, kAmbiguous, 1},
      {"64 physical monitors", {.device = kDisplay1, .physical = std::vector<SimPhysicalMonitor>(64)}, kAmbiguous, 1},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.addDisplayMonitor(c.display);
    ScopedApi use(win);
    auto t = monitorOn(kDisplay1).ddcTransport();
    ASSERT_FALSE(t.has_value()) << c.name;
    EXPECT_EQ(t.error().message(), c.want) << c.name;
    EXPECT_EQ(win.destroyCalls, c.destroyCalls) << c.name;
    EXPECT_EQ(win.openPhysicalHandles(), 0u) << c.name;  // nothing left behind
  }
}

// The second handle would open, but the first one with the GDI name decides the result: its failed
// count is not followed by a try of the next.
TEST(DDCTransportOfMonitor, OnlyTheFirstMatchingHandleIsTried) {
  SimulatedWindows win;
  win.addDisplayMonitor({.device = kDisplay1, .physical = {ddcMonitor()}, .countFails = true});
  win.addDisplayMonitor({.device = kDisplay1, .physical = {ddcMonitor()}});
  ScopedApi use(win);
  auto t = monitorOn(kDisplay1).ddcTransport();
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message(), "display: no physical monitor");
}

TEST(DDCTransportOfMonitor, IdentityChangedRefusesBeforeAnyMonitorCall) {
  SimulatedWindows win;
  win.addSource({.gdiName = kDisplay1, .monitors = {{.interfacePath = kDellPath}}});
  win.addDisplayMonitor({.device = kDisplay1, .physical = {ddcMonitor()}});
  ScopedApi use(win);
  Monitor m = monitorOn(kDisplay1);
  m.identity = "device:something-else";
  auto t = m.ddcTransport();
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().message(), "display: monitor identity changed; refresh displays");
  // Zero enumerations shows that the identity is compared before the search for a display monitor
  // begins.
  EXPECT_EQ(win.enumMonitorCalls, 0);

  // Same display, now with the identity its source reports, so the refusal above came from the
  // identity alone.
  m.identity = std::string("device:") + kDellPath;
  EXPECT_TRUE(m.ddcTransport().has_value());
}

TEST(DxvaDDC, ReadsWritesAndReleasesOnce) {
  SimulatedWindows win;
  win.addDisplayMonitor({.device = kDisplay2, .physical = {SimPhysicalMonitor{}}});  // another display
  win.addDisplayMonitor({.device = kDisplay1, .physical = {ddcMonitor()}});
  ScopedApi use(win);
  auto opened = monitorOn(kDisplay1).ddcTransport();
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  auto t = std::move(*opened);
  VCPValue v = t->read(0x12);
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.current, 75);
  EXPECT_EQ(v.maximum, 100);
  EXPECT_FALSE(t->read(0x87).ok);
  EXPECT_FALSE(t->read(0x62).ok);
  EXPECT_TRUE(t->write(0x10, 65));
  // Index 1 is DISPLAY1, because the DISPLAY2 monitor was added first. Reading the simulation
  // directly shows that the write arrived there.
  EXPECT_EQ(win.physical(1, 0).vcp.at(0x10).current, 65u);
  EXPECT_FALSE(t->write(0x87, 1));
  EXPECT_EQ(t->capabilities(), support::kCapsOffice27);

  EXPECT_EQ(win.openPhysicalHandles(), 1u);
  t->close();
  // close() must be repeatable: a second destroy call would act on handles already given back.
  t->close();
  EXPECT_EQ(win.destroyCalls, 1);
  EXPECT_EQ(win.openPhysicalHandles(), 0u);
}

TEST(DxvaDDC, CapabilitiesLengthAndTermination) {
  struct Case {
    const char* name;
    SimPhysicalMonitor monitor;
    std::string want;
    // How often the text itself was requested: 0 means the length step was enough to refuse, 1
    // that the text was asked for, even if the result is then empty.
    int requests;
  };
  const std::string full(65536, 'x');
  // A text of 65536 bytes is accepted; one byte more is refused before it is requested. The case
  // with a zero byte inside passes its size, 9 + 1 + 7 = 17, because a string built from the plain
  // literal would end at that byte, as the result must.
  const Case cases[] = {
      {"terminated", {.capabilities = "(vcp(10))"}, "(vcp(10))", 1},
      {"no zero byte", {.capabilities = "(vcp(10 12))", .capabilitiesTerminated = false}, "(vcp(10 12))", 1},
      {"zero byte inside", {.capabilities = std::string("(vcp(10))\0garbage", 17)}, "(vcp(10))", 1},
      {"length 65536", {.capabilities = full, .capabilitiesTerminated = false}, full, 1},
      {"length 65537", {.capabilities = full + "y", .capabilitiesTerminated = false}, "", 0},
      {"length 0", {.capabilities = "(vcp(10))", .capabilitiesLength = 0}, "", 0},
      {"length fails", {.capabilities = "(vcp(10))", .capabilitiesFails = true}, "", 0},
      {"reply longer than the length", {.capabilities = "(vcp(10))", .capabilitiesLength = 4}, "", 1},
  };
  for (const Case& c : cases) {
    SimulatedWindows win;
    win.addDisplayMonitor({.device = kDisplay1, .physical = {c.monitor}});
    ScopedApi use(win);
    auto t = monitorOn(kDisplay1).ddcTransport();
    ASSERT_TRUE(t.has_value()) << c.name;
    EXPECT_EQ((*t)->capabilities(), c.want) << c.name;
    EXPECT_EQ(win.capabilitiesRequests, c.requests) << c.name;
  }
}

TEST(OpenDDCOfMonitor, ThroughTheSimulatedMonitor) {
  SimulatedWindows win;
  SimPhysicalMonitor rounding = ddcMonitor();
  // This monitor keeps brightness in steps of 5.
  rounding.vcp[0x10].stores = [](uint32_t v) { return v / 5 * 5; };
  win.addDisplayMonitor({.device = kDisplay1, .physical = {rounding}});
  ScopedApi use(win);
  auto opened = monitorOn(kDisplay1).openDDC();
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  auto d = *opened;
  EXPECT_EQ(d->inputs(), (std::vector<int64_t>{0x0F, 0x11, 0x12}));
  // The outcome is received before the get below, so that the read follows the finished write: 43
  // / 5 × 5 is 40 in integer arithmetic.
  EXPECT_TRUE(d->setAsync(0x10, 43).receive().err.ok());
  EXPECT_EQ(d->get(0x10).current, 40);  // what the monitor kept, not what was sent
  EXPECT_TRUE(d->setAsync(0x60, 0x11).receive().err.ok());
  EXPECT_EQ(d->capabilities(), support::kCapsOffice27);
  d->close();
  EXPECT_EQ(win.openPhysicalHandles(), 0u);
}

// A second channel to the same monitor (a re-detect during a probe) shares
// the first one's bus lock; the lock goes once neither channel is left.
TEST(OpenDDCOfMonitor, ChannelsToOneMonitorShareItsBusUntilTheLastGoes) {
  SimulatedWindows win;
  win.addDisplayMonitor({.device = kDisplay1, .physical = {ddcMonitor()}});
  ScopedApi use(win);
  // The count may include buses from elsewhere in the process, so the test compares against its
  // starting value.
  size_t before = sharedBuses();
  auto first = monitorOn(kDisplay1).openDDC();
  auto second = monitorOn(kDisplay1).openDDC();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(sharedBuses(), before + 1);
  (*first)->close();
  // Assigning an error drops the channel this result held, which close() alone does not do.
  first = base::Error::make("gone");
  EXPECT_EQ(sharedBuses(), before + 1) << "the second channel still uses it";
  (*second)->close();
  second = base::Error::make("gone");
  EXPECT_EQ(sharedBuses(), before);
}

// The caller receives no channel it could close here, so openDDC() itself has to release the
// handle after its eight unanswered reads.
TEST(OpenDDCOfMonitor, MonitorWithoutDDCIsReleased) {
  SimulatedWindows win;
  win.addDisplayMonitor({.device = kDisplay1, .physical = {SimPhysicalMonitor{}}});  // answers nothing
  ScopedApi use(win);
  auto d = monitorOn(kDisplay1).openDDC();
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().message(), "display: no DDC/CI answer");
  EXPECT_EQ(win.vcpReads, 8);
  EXPECT_EQ(win.destroyCalls, 1);
  EXPECT_EQ(win.openPhysicalHandles(), 0u);
}

}  // namespace
}  // namespace display

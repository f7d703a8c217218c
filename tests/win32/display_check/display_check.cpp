// Exercises modes, gamma dimming and the power state against a real Windows
// (or Wine), through the same display package vexo.exe uses:
//   display_check modes   the first display's current mode and mode lists
//   display_check gamma   dims the first display, reads the ramp back,
//                         restores it and reads it again
//   display_check dim <n> <file>
//                         dims display n (0 is the first) and keeps it
//                         dimmed until <file> exists, then restores: the
//                         caller looks at the ramp from outside meanwhile,
//                         and may change the displays in between
//   display_check stored  the first display's stored setting, "stored: <ID>"
//   display_check store <ID>
//                         switches the first display to the listed mode <ID>
//                         (1920x1080@false/60) and stores it: puts the
//                         setting back after a test that changed it
//   display_check switch <ID>...
//                         switches the first display to each listed mode in
//                         turn, 3 seconds apart, without storing it (with a
//                         leading "+": stored): how Wine treats trial modes
//   display_check power   idle time, the display time-out and Asleep
//   display_check sleep   switches the displays off
//   display_check backlight [<percent>]
//                         the first display's backlight, then (with a
//                         percent) the level set and the level read back
//   display_check apply <w>x<h>@<rate>
//                         switches the first display to that listed mode
// Console program, so its output needs no redirection. Exit status 0 unless
// something that must never happen did (for example a ramp left dimmed).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/record.h"
#include "base/strings.h"
#include "base/win32/wide.h"
#include "display/api.h"
#include "display/backlight.h"
#include "display/gamma.h"
#include "display/modes.h"
#include "display/monitor.h"
#include "display/power.h"
#include "display/records.h"

namespace {

void line(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The e2e scripts read "<nil>" for a success.
std::string outcome(const base::Error& err) { return err.ok() ? "<nil>" : err.message(); }

// The loaded ramp of the display, read without going through the captures.
bool readRamp(const display::Monitor& m, base::Record& ramp) {
  display::Api& api = display::currentApi();
  uintptr_t dc = display::dc(m);
  if (!dc) return false;
  bool ok = api.GetDeviceGammaRamp(dc, ramp);
  api.DeleteDC(dc);
  return ok;
}

// "r=<last red> g=<last green> b=<last blue>": the peak of each channel.
std::string peaks(const base::Record& ramp) {
  constexpr size_t kLast = 2 * (display::gammaRampRecord::entries - 1);
  constexpr size_t kChannel = 2 * display::gammaRampRecord::entries;
  return base::sprintf("r=%u g=%u b=%u", ramp.u16(kLast), ramp.u16(kChannel + kLast), ramp.u16(2 * kChannel + kLast));
}

bool same(const base::Record& a, const base::Record& b) {
  return a.size() == b.size() && memcmp(a.data(), b.data(), a.size()) == 0;
}

int printModes(const display::Monitor& m) {
  std::optional<display::Mode> current = display::currentMode(m);
  if (current) {
    line(base::sprintf("current: %s @ %d Hz", current->title().c_str(), static_cast<int>(current->refreshRate)));
  } else {
    line("current: unreadable");
  }
  std::vector<display::Mode> all = display::modes(m);
  line(base::sprintf("modes: %d", static_cast<int>(all.size())));
  int rate = current ? static_cast<int>(current->refreshRate) : 60;
  std::vector<display::Mode> sizes = display::resolutions(all, false, rate);
  line(base::sprintf("resolutions: %d, largest %s", static_cast<int>(sizes.size()),
                     sizes.empty() ? "none" : sizes[0].id().c_str()));
  if (current)
    line(base::sprintf("rates of the current size: %d", static_cast<int>(display::refreshRates(all, *current).size())));
  return 0;
}

int gamma(const display::Monitor& m) {
  base::Record before(display::gammaRampRecord::size);
  if (!readRamp(m, before)) {
    line("read: refused");
    // Nothing to preserve: say whether the display would take a ramp at all.
    display::Api& api = display::currentApi();
    base::Record linear(display::gammaRampRecord::size);
    for (size_t i = 0; i < 3 * display::gammaRampRecord::entries; ++i)
      linear.setU16(2 * i, static_cast<uint16_t>((i % display::gammaRampRecord::entries) * 257));
    uintptr_t dc = display::dc(m);
    line(std::string("load: ") + (dc && api.SetDeviceGammaRamp(dc, linear) ? "accepted" : "refused"));
    if (dc) api.DeleteDC(dc);
  } else {
    line("before: " + peaks(before));
  }
  base::Error err = display::setGamma(m, 0.5, 0.3);
  line("set: " + outcome(err) + (err.is(display::kErrDimmingLimited) ? " [limited]" : ""));
  base::Record dimmed(display::gammaRampRecord::size);
  bool dimmedRead = readRamp(m, dimmed);
  if (dimmedRead) line("dimmed: " + peaks(dimmed));
  bool accepted = err.ok() || err.is(display::kErrDimmingLimited);
  if (accepted) line(dimmedRead && !same(before, dimmed) ? "dimmed ramp loaded" : "dimmed ramp NOT visible");

  display::restoreGamma();
  base::Record after(display::gammaRampRecord::size);
  if (!readRamp(m, after)) {
    line("after restore: unreadable");
    return accepted ? 1 : 0;
  }
  line("after restore: " + peaks(after));
  bool restored = same(before, after);
  line(restored ? "restored: original ramp back" : "restored: ramp differs from the original");
  // A second restore has nothing left to do.
  display::restoreGamma();
  return restored ? 0 : 1;
}

void listDisplays() {
  std::vector<display::Monitor> monitors = display::all();
  line(base::sprintf("displays: %d", static_cast<int>(monitors.size())));
  for (const display::Monitor& m : monitors) line("  " + m.handle + " " + m.id());
}

int dimUntil(const std::vector<display::Monitor>& monitors, const std::wstring& index, const std::wstring& go) {
  size_t n = static_cast<size_t>(_wtoi(index.c_str()));
  if (n >= monitors.size() || go.empty()) {
    line("usage: display_check dim <n> <file>");
    return 2;
  }
  const display::Monitor& m = monitors[n];
  base::Error err = display::setGamma(m, 0.5, 0.3);
  line("set " + m.handle + ": " + outcome(err) + (err.is(display::kErrDimmingLimited) ? " [limited]" : ""));
  // The read-back is a round trip to the X server under Wine, so the load
  // has reached it before the caller looks.
  base::Record dimmed(display::gammaRampRecord::size);
  line(readRamp(m, dimmed) ? "dimmed: " + peaks(dimmed) : "dimmed: unreadable");
  while (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  listDisplays();  // what restore finds now
  display::restoreGamma();
  line("restored");
  return err.ok() || err.is(display::kErrDimmingLimited) ? 0 : 1;
}

int backlight(const display::Monitor& m, const wchar_t* percent) {
  display::Backlight found = display::findBacklight(m);
  line("backlight: " + display::describe(found));
  if (!percent || !found) return 0;
  auto set = display::setBacklight(found, _wtof(percent));
  if (!set.ok()) {
    line("set: " + set.error().message());
    return 0;
  }
  line(base::sprintf("set: level %d", *set));
  auto read = display::readBacklight(found);
  line(read.ok() ? base::sprintf("read: level %d, %.0f%%", read->level, read->percent())
                 : "read: " + read.error().message());
  return 0;
}

int power() {
  uint32_t timeout = display::displayTimeout();
  double idle = display::idleSeconds();
  bool asleep = display::asleep(display::Monitor{});
  line(base::sprintf("idle: %.3f s", idle));
  line(base::sprintf("timeout: %u s", timeout));
  line(std::string("asleep: ") + (asleep ? "true" : "false"));
  return 0;
}

// The setting the display starts in, as ENUM_REGISTRY_SETTINGS reads it.
int printStored(const display::Monitor& m) {
  constexpr uint32_t kEnumRegistrySettings = 0xFFFFFFFE;
  base::Record record = display::newDevMode();
  std::u16string device = m.device();
  if (!display::currentApi().EnumDisplaySettingsW(device.c_str(), kEnumRegistrySettings, record)) {
    line("stored: unreadable");
    return 0;
  }
  line("stored: " + display::modeFromRecord(record).id());
  return 0;
}

int switchModes(const display::Monitor& m, int argc, wchar_t** argv) {
  for (int i = 2; i < argc; i++) {
    std::wstring wide = argv[i];
    std::string id(wide.begin(), wide.end());
    // A leading "+" stores the mode.
    const bool store = !id.empty() && id[0] == '+';
    if (store) id.erase(0, 1);
    for (const display::Mode& mode : display::modes(m))
      if (mode.id() == id)
        line("switch " + id + ": " +
             outcome(display::apply(m, mode, store ? display::Persist::kStored : display::Persist::kUnstored)));
    Sleep(3000);
  }
  return 0;
}

int storeMode(const display::Monitor& m, const std::string& id) {
  for (const display::Mode& mode : display::modes(m))
    if (mode.id() == id) {
      line("store: " + outcome(display::apply(m, mode)));
      return 0;
    }
  line("store: no mode " + id);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::wstring what = argc > 1 ? argv[1] : L"";
  if (what == L"power") return power();
  if (what == L"sleep") {
    line("sleep: " + outcome(display::sleepNow()));
    return 0;
  }
  std::vector<display::Monitor> monitors = display::all();
  line(base::sprintf("displays: %d", static_cast<int>(monitors.size())));
  if (monitors.empty()) return 1;
  const display::Monitor& m = monitors[0];
  line("monitor: " + m.name + " " + m.id());
  if (what == L"modes") return printModes(m);
  if (what == L"apply" && argc > 2) {
    const std::string want = base::narrow(argv[2]);  // "1280x720@60"
    for (const display::Mode& mode : display::modes(m))
      if (base::sprintf("%lldx%lld@%lld", static_cast<long long>(mode.width), static_cast<long long>(mode.height),
                        static_cast<long long>(mode.refreshRate)) == want) {
        // What apply() sends, with Windows' own answer (0 is success).
        base::Record record = mode.native;
        record.setU32(display::devMode::fields, display::devMode::dmBitsPerPel | display::devMode::dmPelsWidth |
                                                    display::devMode::dmPelsHeight |
                                                    display::devMode::dmDisplayFrequency);
        line(base::sprintf("apply: %d",
                           int(display::currentApi().ChangeDisplaySettingsExW(m.device().c_str(), record, 1))));
        return 0;
      }
    line("apply: no listed mode " + want);
    return 0;
  }
  if (what == L"gamma") return gamma(m);
  if (what == L"backlight") return backlight(m, argc > 2 ? argv[2] : nullptr);
  if (what == L"stored") return printStored(m);
  if (what == L"switch") return switchModes(m, argc, argv);
  if (what == L"store" && argc > 2) {
    std::wstring id = argv[2];
    return storeMode(m, std::string(id.begin(), id.end()));
  }
  if (what == L"dim") return dimUntil(monitors, argc > 2 ? argv[2] : L"", argc > 3 ? argv[3] : L"");
  line("usage: display_check modes|stored|store <ID>|switch <ID>...|gamma|dim|backlight|power|sleep");
  return 2;
}

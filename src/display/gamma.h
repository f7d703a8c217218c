// Software dimming through the graphics card's gamma ramps. The ramp loaded
// before the first change to a display is captured; every dimmed ramp is
// derived from that capture, and the capture is put back at quit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "display/monitor.h"

namespace display {

// Red, then green, then blue: 256 entries each, 0..65535.
struct GammaRamp {
  static constexpr size_t kEntries = 256;
  std::array<std::array<uint16_t, kEntries>, 3> channels{};
  bool operator==(const GammaRamp&) const = default;
};

// The capture of one display.
struct GammaOriginal {
  std::string id;  // the display's identity when the ramp was captured
  GammaRamp ramp;
  bool modified = false;  // Windows accepted a ramp derived from it
  std::string handle;     // the GDI name it was last loaded through
};

// Windows accepted only a milder ramp than the one asked for.
extern const base::Error kErrDimmingLimited;

// The captures of all displays, keyed by identity: a GDI name can pass to
// another monitor (re-plugging, cloning, a new topology) while the dimmed
// monitor lives on under another name, and its capture must go with it.
// set and restore hold the lock from start to end, ramp reads and loads
// included, so they may be called from any thread.
class GammaState {
 public:
  using Reader = std::function<bool(GammaRamp&)>;
  using Writer = std::function<bool(const GammaRamp&)>;
  // The GDI name that carries `identity` now, empty when none does.
  using HandleOf = std::function<std::string(const std::string& identity)>;
  using HandleWriter = std::function<bool(const std::string& handle, const GammaRamp&)>;

  // Dims display `handle` (whose identity is now `identity`) to `brightness`
  // with `warmth` (each 0..1), relaxing towards the capture until Windows
  // accepts a ramp.
  base::Error set(const std::string& handle, const std::string& identity, const Reader& read, const Writer& write,
                  double brightness, double warmth);
  // Puts back every modified capture on the display that carries its
  // identity now, whatever its GDI name; a capture whose identity is gone
  // is dropped. A capture whose load failed stays for the next call.
  void restore(const HandleOf& handleOf, const HandleWriter& write);

  // A copy of the capture of the display with `identity`, if any.
  std::optional<GammaOriginal> capture(const std::string& identity);
  bool empty();

 private:
  std::mutex mu_;
  std::map<std::string, GammaOriginal> captures_;
};

// The per-channel scales for brightness and warmth: red, green, blue.
std::array<double, 3> gains(double brightness, double warmth);
// Brightness 1 and no warmth, within a thousandth.
bool neutral(double brightness, double warmth);
// `capture` with each channel scaled by `scales`, truncated towards zero.
GammaRamp scaledRamp(const GammaRamp& capture, const std::array<double, 3>& scales);
// The scales of relaxation attempt `attempt` (0..20): the dimmest channel
// raised to attempt/20 and the others in proportion.
std::array<double, 3> relaxedGains(const std::array<double, 3>& scales, int attempt);

// The process-wide captures setGamma and restoreGamma use.
GammaState& gammaCaptures();

// Applies software dimming to the monitor (brightness 1, warmth 0 is the
// undimmed picture).
base::Error setGamma(const Monitor& monitor, double brightness, double warmth);
// Puts back every ramp setGamma changed, on the display that is now the
// same monitor (the displays are enumerated afresh). Reports nothing; what
// fails is retried by the next call.
void restoreGamma();
// A device context for the display, 0 when there is none. The caller
// releases it with DeleteDC.
uintptr_t dc(const Monitor& monitor);

}  // namespace display

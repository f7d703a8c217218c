// Software dimming through the graphics card's gamma ramps. The ramp loaded
// before the first change to a display is captured; every dimmed ramp is
// derived from that capture, and the capture is put back at quit. While a
// display carries a ramp derived from its capture, the capture is also
// recorded outside the process, so that a later process (after a command
// line that dimmed and ended, or a crash) starts from the display's own ramp
// rather than from the dimmed one it reads.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_lock.h"
#include "base/result.h"
#include "display/monitor.h"

namespace display {

// Red, then green, then blue: 256 entries each, 0..65535.
struct GammaRamp {
  static constexpr size_t kEntries = 256;
  std::array<std::array<uint16_t, kEntries>, 3> channels{};
  bool operator==(const GammaRamp&) const = default;
};

// Where the displays' own ramps are recorded, by identity, while they carry
// ramps derived from them. GammaState calls it under its lock.
class GammaRecords {
 public:
  virtual ~GammaRecords() = default;
  // Nothing when no record is there; an error when whether one is there
  // cannot be told (the file cannot be read): never taken as none.
  virtual base::Result<std::optional<GammaRamp>> find(const std::string& identity) = 0;
  virtual base::Error keep(const std::string& identity, const GammaRamp& ramp) = 0;
  virtual base::Error drop(const std::string& identity) = 0;
  // Held across processes around every change of a ramp and of the records;
  // null when nothing needs it.
  virtual base::FileLock* lock() { return nullptr; }
  // Whether a display may be dimmed when its own ramp could not be recorded:
  // only where the process dimming it puts the ramp back itself before it
  // ends (the tray instance, at quit), never for a command that ends dimmed.
  virtual bool dimsUnrecorded() const { return true; }
};

// Whether a display may be dimmed when its record cannot be written.
enum class UnrecordedDimming { kAllowed, kRefused };

// The records in one small JSON file at `path`, read on every call and
// replaced atomically: an object from identity to {"red": [256 values],
// "green": [...], "blue": [...]}. A missing file holds none, and so does one
// that was read but holds no such object; one that cannot be read (held by
// another program, an I/O error) is tried again for about a quarter of a
// second and then reported, and nothing is written over it. Every change,
// and every ramp set through GammaState, holds the lock file "<path>.lock".
std::shared_ptr<GammaRecords> gammaRecordsIn(std::string path,
                                             UnrecordedDimming unrecorded = UnrecordedDimming::kAllowed);
// How long a change waits for another Vexo process's: a command's whole
// run, DDC/CI reads included, takes a few seconds at most.
inline constexpr std::chrono::milliseconds kGammaLockWait{5000};
// The file's content; entries that are not three channels of 256 values
// 0..65535 are left out. Error ("json: ...") when the text is no JSON object.
base::Result<std::map<std::string, GammaRamp>> decodeGammaRecords(std::string_view text);
std::string encodeGammaRecords(const std::map<std::string, GammaRamp>& records);

// Whether `ramp` is what `set` could have loaded from `original`: each
// channel scaled by one factor of at most 1 and truncated, as read back from
// a display that keeps 8 bits per entry.
bool derivedFrom(const GammaRamp& ramp, const GammaRamp& original);
// Whether `read` is `loaded` as read back from such a display.
bool readBackAs(const GammaRamp& read, const GammaRamp& loaded);

// The capture of one display.
struct GammaOriginal {
  std::string id;  // the display's identity when the ramp was captured
  GammaRamp ramp;
  bool modified = false;                  // Windows accepted a ramp derived from it
  std::string handle;                     // the GDI name it was last loaded through
  std::shared_ptr<GammaRecords> records;  // where it is recorded, if anywhere
  bool recorded = false;                  // kept there now
  std::optional<GammaRamp> loaded;        // the ramp Windows last accepted from it
  bool dimmed = false;                    // that ramp is a dimming, not the capture itself
};

// What keeping a display's dimming found on it.
enum class RampFound {
  kNotDimmed,  // this process has no dimming on it: nothing read
  kAsSet,      // the ramp last loaded: nothing written
  kReset,      // another ramp derived from the capture (its own put back)
  kNewOwn,     // a ramp not derived from the capture: a new calibration
};
struct RampKept {
  RampFound found = RampFound::kNotDimmed;
  base::Error error;  // of the read, or of loading the dimming again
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
  // accepts a ramp. With `records`, the first capture takes a recorded ramp
  // the display's current one derives from (an earlier process dimmed it
  // and did not put it back), the capture is recorded before a dimmed ramp
  // is loaded, and the record goes once the capture itself is loaded again.
  base::Error set(const std::string& handle, const std::string& identity, const Reader& read, const Writer& write,
                  double brightness, double warmth, const std::shared_ptr<GammaRecords>& records = nullptr);
  // Puts back every modified capture on the display that carries its
  // identity now, whatever its GDI name, and drops its record; a capture
  // whose identity is gone is dropped (its record stays, for when the
  // monitor comes back). A capture whose load failed stays for the next call.
  void restore(const HandleOf& handleOf, const HandleWriter& write);
  // Reads the ramp of a display this process dimmed and, when another
  // program changed it, loads the dimming again: over the capture after a
  // reset, over the ramp found (recorded as the display's own) when it is no
  // dimming of the capture. With `giveUp`, a changed ramp is left as it is
  // and the capture and its record go: that program's ramp is the display's.
  RampKept keep(const std::string& handle, const std::string& identity, const Reader& read, const Writer& write,
                double brightness, double warmth, bool giveUp);

  // A copy of the capture of the display with `identity`, if any.
  std::optional<GammaOriginal> capture(const std::string& identity);
  bool empty();

 private:
  // Loads `scales` of the capture, relaxing until Windows takes one.
  static base::Error load(GammaOriginal& original, const Writer& write, double brightness, double warmth);

  std::mutex mu_;
  std::map<std::string, GammaOriginal> captures_;
  // The records the captures were taken with: restore holds their lock.
  std::shared_ptr<GammaRecords> lockedBy_;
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
// undimmed picture), recording its own ramp in `records` if given.
base::Error setGamma(const Monitor& monitor, double brightness, double warmth,
                     const std::shared_ptr<GammaRecords>& records = nullptr);
// Keeps the dimming setGamma last loaded on the monitor (GammaState::keep).
RampKept keepGamma(const Monitor& monitor, double brightness, double warmth, bool giveUp);
// Puts back every ramp setGamma changed, on the display that is now the
// same monitor (the displays are enumerated afresh). Reports nothing; what
// fails is retried by the next call.
void restoreGamma();
// A device context for the display, 0 when there is none. The caller
// releases it with DeleteDC.
uintptr_t dc(const Monitor& monitor);

}  // namespace display

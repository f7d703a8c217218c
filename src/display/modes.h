// Display modes of a monitor: listing, the current mode, the two groupings
// the panel shows (one entry per resolution, the rates of one resolution)
// and switching.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/record.h"
#include "display/monitor.h"
#include "display/records.h"

namespace display {

struct Mode {
  // Logical size; equal to the pixel size for every mode Windows lists.
  int64_t width = 0;
  int64_t height = 0;
  int64_t pixelWidth = 0;
  int64_t pixelHeight = 0;
  int64_t refreshRate = 0;  // hertz
  // The DEVMODEW the mode was read from; apply() sends it back.
  base::Record native = newDevMode();

  // A scaled mode: logical width smaller than the pixel width.
  bool hiDPI() const { return width < pixelWidth; }
  // "1920x1080@false": groups modes that differ only in refresh rate.
  std::string sizeKey() const;
  // "1920x1080@false/60": identifies a mode across lists.
  std::string id() const;
  // "1920 × 1080".
  std::string title() const;
};

// The mode a DEVMODEW record describes.
Mode modeFromRecord(const base::Record& devMode);

// The usable modes (at least 24 bits per pixel, not interlaced), each ID once.
std::vector<Mode> modes(const Monitor& monitor);
// The current mode, or nothing when Windows cannot tell.
std::optional<Mode> currentMode(const Monitor& monitor);
// Whether a switch also becomes the display's setting for the next start.
enum class Persist { kStored, kUnstored };
// Switches the display to `mode`; stored as the display's setting unless
// asked not to (a switch on trial, undone by switching back).
base::Error apply(const Monitor& monitor, const Mode& mode, Persist persist = Persist::kStored);

// One mode per size among those whose HiDPI flag equals `hiDPI`: the one at
// `rate` when the size offers it, else its highest rate. Largest first.
std::vector<Mode> resolutions(const std::vector<Mode>& modes, bool hiDPI, int64_t rate);
// The modes of `selected`'s size, highest refresh rate first.
std::vector<Mode> refreshRates(const std::vector<Mode>& modes, const Mode& selected);
// `modes` without repeated IDs; the first of each stays, order kept.
std::vector<Mode> dedupe(const std::vector<Mode>& modes);

}  // namespace display

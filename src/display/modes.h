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
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t PixelWidth = 0;
  int64_t PixelHeight = 0;
  int64_t RefreshRate = 0;  // hertz
  // The DEVMODEW the mode was read from; Apply sends it back.
  base::Record native = newDevMode();

  // A scaled mode: logical width smaller than the pixel width.
  bool HiDPI() const { return Width < PixelWidth; }
  // "1920x1080@false": groups modes that differ only in refresh rate.
  std::string SizeKey() const;
  // "1920x1080@false/60": identifies a mode across lists.
  std::string ID() const;
  // "1920 × 1080".
  std::string Title() const;
};

// The mode a DEVMODEW record describes.
Mode newMode(const base::Record& devMode);

// The usable modes (at least 24 bits per pixel, not interlaced), each ID once.
std::vector<Mode> Modes(const Monitor& monitor);
// The current mode, or nothing when Windows cannot tell.
std::optional<Mode> CurrentMode(const Monitor& monitor);
// Switches the display to `mode` and stores it as the display's setting.
base::Error Apply(const Monitor& monitor, const Mode& mode);

// One mode per size among those whose HiDPI equals `hiDPI`: the one at
// `rate` when the size offers it, else its highest rate. Largest first.
std::vector<Mode> Resolutions(const std::vector<Mode>& modes, bool hiDPI, int64_t rate);
// The modes of `selected`'s size, highest refresh rate first.
std::vector<Mode> RefreshRates(const std::vector<Mode>& modes, const Mode& selected);
// `modes` without repeated IDs; the first of each stays, order kept.
std::vector<Mode> dedupe(const std::vector<Mode>& modes);

}  // namespace display

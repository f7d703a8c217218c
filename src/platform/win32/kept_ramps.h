// Wine's Direct3D puts back, when a window's swap chain or its device goes,
// the gamma ramps it found when they were made, over any dimming set since.
// Held across such a release under Wine, this reads every display's ramp
// before and writes back the ones that changed. Windows leaves the ramps
// alone, so there it does nothing: a ramp another program set meanwhile is
// not Vexo's to undo.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <vector>

namespace platform::win32 {

class KeptGammaRamps {
 public:
  KeptGammaRamps();
  ~KeptGammaRamps();
  KeptGammaRamps(const KeptGammaRamps&) = delete;
  KeptGammaRamps& operator=(const KeptGammaRamps&) = delete;

 private:
  using Ramp = std::array<WORD, 3 * 256>;
  struct Kept {
    std::wstring display;
    Ramp ramp;
  };
  std::vector<Kept> kept_;
};

}  // namespace platform::win32

// The GPU pieces of a flyout composed by DirectComposition: a D3D11 device,
// a DXGI swap chain for composition with premultiplied alpha, a Direct2D
// device context drawing into its back buffer, and a DirectComposition
// target and visual showing it in the window. composition.cpp says which
// drawing path is which.
#pragma once

#include <windows.h>

#include <memory>

#include "base/error.h"
#include "base/result.h"

struct ID2D1Factory;
struct ID2D1DeviceContext;

namespace platform::win32 {

// D2DERR_RECREATE_TARGET, DXGI_ERROR_DEVICE_REMOVED or DXGI_ERROR_DEVICE_RESET:
// the device is gone and everything made on it must be made again.
bool deviceLost(HRESULT hr);

class Composition {
 public:
  // The pieces that need no window, made on `factory` (which must be a
  // Direct2D 1.1 factory). Error ("platform: composition: ..."): the first
  // step that failed, with its HRESULT.
  static base::Result<std::unique_ptr<Composition>> prepare(ID2D1Factory* factory);
  ~Composition();
  Composition(const Composition&) = delete;
  Composition& operator=(const Composition&) = delete;

  // Shows the swap chain, `width` x `height` device pixels, in `hwnd`, a
  // window made with WS_EX_NOREDIRECTIONBITMAP.
  [[nodiscard]] base::Error attach(HWND hwnd, int width, int height, float dpi);
  // Draws into the back buffer; valid until the next resize() or rebuild().
  ID2D1DeviceContext* context();
  void setDpi(float dpi);
  // Both return the failing HRESULT, or S_OK.
  HRESULT present();
  HRESULT resize(int width, int height);
  // After a device loss: new devices and swap chain, shown through the same
  // visual.
  [[nodiscard]] base::Error rebuild();

 private:
  struct Parts;
  Composition();
  base::Error makeDevices();
  base::Error makeSwapChain();
  base::Error bindTarget();
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform::win32

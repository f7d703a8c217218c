// Direct2D/DirectWrite canvas (Windows): draws a frame's commands into a
// window's client area, or into an offscreen WIC bitmap that can be written
// as PNG (tests, review pictures). Each factory takes the factories, fonts
// and probe results to borrow (win32/d2d_resources.h), which a caller can
// make ahead and keep across canvases on its thread; without them the
// canvas makes its own.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "base/error.h"
#include "base/result.h"
#include "ui/toolkit/canvas.h"

namespace platform {

namespace win32 {
class D2DResources;
class D2DTarget;
}  // namespace win32

class D2DCanvas : public toolkit::Canvas {
 public:
  // Draws into `hwnd`'s client area; `scale` is the window's DPI / 96.
  // Call resize() when the client area changes size.
  static base::Result<std::unique_ptr<D2DCanvas>> forWindow(HWND hwnd, float scale,
                                                            std::shared_ptr<win32::D2DResources> resources = nullptr);
  // The GPU-composed path (win32/composition.h): the device pieces that need
  // no window. Error: the step that failed; the caller then takes forWindow.
  static base::Result<std::unique_ptr<D2DCanvas>> forComposition(
      std::shared_ptr<win32::D2DResources> resources = nullptr);
  // Shows a forComposition canvas in `hwnd`, made with
  // WS_EX_NOREDIRECTIONBITMAP; `scale` is its DPI / 96.
  [[nodiscard]] base::Error attach(HWND hwnd, float scale);
  // An offscreen image of width x height device pixels.
  static base::Result<std::unique_ptr<D2DCanvas>> forImage(int width, int height, float scale,
                                                           std::shared_ptr<win32::D2DResources> resources = nullptr);
  ~D2DCanvas() override;

  // Colour the window is cleared to before every draw() (window canvases;
  // transparent by default). Image canvases keep what they hold: use clear().
  void setBackground(toolkit::Color c);
  void clear(toolkit::Color c);
  void draw(std::span<const toolkit::DrawCommand> commands) override;
  toolkit::TextMetrics measureText(std::string_view text, const toolkit::TextStyle& style, float maxWidth) override;

  // The failure of the latest clear() or draw(), if any. A lost device is not
  // one: the device and target are made again and the frame drawn again.
  [[nodiscard]] base::Error status() const;

  void resize(int width, int height);
  void setScale(float scale);
  // The family used when a style names none: the first installed CJK UI font.
  const std::wstring& defaultFamily() const;
  // Workarounds this Direct2D needed, found by a probe at creation ("" on
  // Windows), for diagnostics.
  std::string workarounds() const;

  // Image canvases only.
  [[nodiscard]] base::Error writePng(const std::string& path) const;
  toolkit::Color pixelAt(int x, int y) const;

 private:
  struct Impl;
  static base::Result<std::shared_ptr<win32::D2DResources>> resourcesOr(std::shared_ptr<win32::D2DResources> resources);
  static base::Result<std::unique_ptr<D2DCanvas>> make(std::shared_ptr<win32::D2DResources> resources,
                                                       base::Result<std::unique_ptr<win32::D2DTarget>> surface);
  explicit D2DCanvas(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform

// Prints the gamma ramp the X server has loaded for screen 0, read through
// XF86VidMode (where Wine's SetDeviceGammaRamp puts it), as the top entry
// of each channel: "r=<red> g=<green> b=<blue>", or with --all every entry,
// one line each: "<index> <red> <green> <blue>". Used by the end-to-end
// tests to look at dimming from outside Wine.
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("xramp: cannot open the X display\n", stderr);
    return 1;
  }
  int screen = DefaultScreen(display);
  int size = 0;
  if (!XF86VidModeGetGammaRampSize(display, screen, &size) || size <= 0) {
    std::fputs("xramp: no XF86VidMode gamma ramp\n", stderr);
    return 1;
  }
  std::vector<unsigned short> red(size), green(size), blue(size);
  if (!XF86VidModeGetGammaRamp(display, screen, size, red.data(), green.data(), blue.data())) {
    std::fputs("xramp: the ramp could not be read\n", stderr);
    return 1;
  }
  if (all) {
    for (int i = 0; i < size; i++) std::printf("%d %u %u %u\n", i, red[i], green[i], blue[i]);
  } else {
    std::printf("r=%u g=%u b=%u\n", red[size - 1], green[size - 1], blue[size - 1]);
  }
  XCloseDisplay(display);
  return 0;
}

// Watches, from outside the program, one point of the screen and prints when
// it changes (the benchmark's outside view of a frame whose content
// changed: a hover shown by the button under the pointer). Prints "ready
// <rrggbb>" once it has read the point, so the caller knows a change from
// then on is seen, then "<unix microseconds> <rrggbb>" at the first read
// that differs.
//   xchanged <x> <y> [timeout seconds, default 5]   (root window coordinates)
// Exit status 1 when the time runs out, 2 without an X display.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "xscreen.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: xchanged <x> <y> [timeout seconds]\n");
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const long long deadline = monotonicMillis() + (argc > 3 ? std::atoll(argv[3]) : 5) * 1000;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xchanged: cannot open the X display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const long before = screenPixel(display, root, x, y);
  if (before < 0) {
    std::fprintf(stderr, "xchanged: cannot read the screen at %d,%d\n", x, y);
    return 2;
  }
  std::printf("ready %06lx\n", before);
  std::fflush(stdout);
  while (monotonicMillis() < deadline) {
    const long seen = screenPixel(display, root, x, y);
    if (seen >= 0 && seen != before) {
      std::printf("%lld %06lx\n", unixMicros(), seen);
      return 0;
    }
    pauseBetweenReads();
  }
  std::fprintf(stderr, "xchanged: the screen at %d,%d stayed %06lx\n", x, y, before);
  return 1;
}

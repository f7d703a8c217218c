// Waits, from outside the program, for a top-level X window with the given
// title to be mapped, and prints when (the start-up benchmark's outside
// view: the tray window, a flyout). Prints "ready" once it is listening, so
// the caller knows no map can be missed, then "<unix microseconds> <width>
// <height>" (the window's size as it was mapped). With a desktop colour, it
// then watches the screen at the top middle of the window (6 pixels down,
// a card's edge rather than text) and prints "<unix microseconds> drawn"
// once that pixel is no longer the desktop's: the moment the window's
// content reached the screen, which under Wine can come after the map.
//   xmapped <title> [timeout seconds, default 30] [desktop colour rrggbb]
// Exit status 1 when the time runs out, 2 without an X display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unordered_map>

#include "xscreen.h"

namespace {

std::string titleOf(Display* display, Window window) {
  // Wine sets both; the UTF-8 one first, as a window manager reads it.
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    title.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (!title.empty()) return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    title = name;
    XFree(name);
  }
  return title;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }  // windows that went away meanwhile

// Polls the screen under the window's top middle until it shows something
// other than the desktop; false when the deadline passes first.
bool waitDrawn(Display* display, Window root, Window window, int width, long desktop, long long deadline) {
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(display, window, root, width / 2, 6, &x, &y, &child)) return false;
  while (monotonicMillis() < deadline) {
    const long seen = screenPixel(display, root, x, y);
    if (seen >= 0 && seen != desktop) return true;
    pauseBetweenReads();
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xmapped <title> [timeout seconds]\n");
    return 2;
  }
  std::string want = argv[1];
  long long deadline = monotonicMillis() + (argc > 2 ? std::atoll(argv[2]) : 30) * 1000;
  const long desktop = argc > 3 ? std::strtol(argv[3], nullptr, 16) : -1;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "xmapped: cannot open the X display\n");
    return 2;
  }
  XSetErrorHandler(ignoreErrors);
  Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  // A title set after the map shows as a property change of a mapped window.
  // Each top-level window's size as the event stream last told it, so that a
  // map reports the size the window was mapped at, not a later one.
  struct Size {
    int width, height;
  };
  std::unordered_map<Window, Size> sizes;
  Window parent, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XSelectInput(display, children[i], PropertyChangeMask);
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes))
        sizes[children[i]] = {attributes.width, attributes.height};
    }
    if (children) XFree(children);
  }
  XSync(display, False);
  std::printf("ready\n");
  std::fflush(stdout);

  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      Window candidate = 0;
      if (event.type == CreateNotify) {
        XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
        sizes[event.xcreatewindow.window] = {event.xcreatewindow.width, event.xcreatewindow.height};
      } else if (event.type == ConfigureNotify) {
        sizes[event.xconfigure.window] = {event.xconfigure.width, event.xconfigure.height};
      } else if (event.type == MapNotify) {
        candidate = event.xmap.window;
      } else if (event.type == PropertyNotify &&
                 (event.xproperty.atom == XA_WM_NAME || event.xproperty.atom == netName)) {
        if (viewable(display, event.xproperty.window)) candidate = event.xproperty.window;
      }
      if (candidate && titleOf(display, candidate) == want) {
        Size size = sizes[candidate];
        std::printf("%lld %d %d\n", unixMicros(), size.width, size.height);
        if (desktop < 0) return 0;
        std::fflush(stdout);
        if (!waitDrawn(display, root, candidate, size.width, desktop, deadline)) {
          std::fprintf(stderr, "xmapped: \"%s\" showed only the desktop until the time ran out\n", want.c_str());
          return 1;
        }
        std::printf("%lld drawn\n", unixMicros());
        return 0;
      }
    }
    long long left = deadline - monotonicMillis();
    if (left <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left));
  }
  std::fprintf(stderr, "xmapped: no window titled \"%s\" was mapped in time\n", want.c_str());
  return 1;
}

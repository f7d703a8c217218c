// What the outside watchers (xmapped, xchanged) share: the clocks they
// stamp with and a read of the screen.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <ctime>

inline long long unixMicros() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

inline long long monotonicMillis() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The screen's colour at a point of the root window, as 0xrrggbb; -1 when
// it cannot be read.
inline long screenPixel(Display* display, Window root, int x, int y) {
  XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return -1;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  const unsigned long r = (pixel & image->red_mask) >> __builtin_ctzl(image->red_mask),
                      g = (pixel & image->green_mask) >> __builtin_ctzl(image->green_mask),
                      b = (pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
  XDestroyImage(image);
  return static_cast<long>(r << 16 | g << 8 | b);
}

// Between two reads of the screen: often enough to time a frame to the
// millisecond, not so often that the X server does little else.
inline void pauseBetweenReads() {
  timespec pause{0, 500000};
  nanosleep(&pause, nullptr);
}

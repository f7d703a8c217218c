// 8-bit RGBA colours, not premultiplied.
#pragma once

#include <cstdint>

namespace ui {

struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  // From eight hexadecimal digits RRGGBBAA, e.g. Color::Hex(0x8ee9e1ff).
  static constexpr Color Hex(uint32_t rrggbbaa) {
    return {uint8_t(rrggbbaa >> 24), uint8_t(rrggbbaa >> 16), uint8_t(rrggbbaa >> 8), uint8_t(rrggbbaa)};
  }
  constexpr uint32_t hex() const { return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a; }
  // The same colour with its alpha multiplied by f (0..1), rounded.
  constexpr Color MulAlpha(float f) const {
    float v = a * f + 0.5f;
    return {r, g, b, uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : v)};
  }
  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace ui

// 8-bit RGBA colours, not premultiplied, written as eight hexadecimal digits
// RRGGBBAA.
#pragma once

#include <cstdint>

namespace toolkit {

struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  static constexpr Color hex(uint32_t rrggbbaa) {
    return {uint8_t(rrggbbaa >> 24), uint8_t(rrggbbaa >> 16), uint8_t(rrggbbaa >> 8), uint8_t(rrggbbaa)};
  }
  constexpr uint32_t hex() const { return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a; }

  // The same colour with its alpha multiplied by `factor`. Computed in single
  // precision and rounded half up, so that the bytes match the published
  // values exactly (accent scaled by 0.2 has alpha 0x33).
  constexpr Color scaled(float factor) const {
    const float x = float(a) / 255.0f * factor;
    uint8_t alpha = 0;
    if (x >= 1.0f) {
      alpha = 255;
    } else if (x > 0.0f) {  // also false for NaN, which gives 0
      alpha = uint8_t(int(255.0f * x + 0.5f));
    }
    return {r, g, b, alpha};
  }

  friend constexpr bool operator==(const Color&, const Color&) = default;
};

}  // namespace toolkit

/*
 * Checks a PNG encoder and the two checksums the format relies on. Checksums are compared with
 * known values and with a simple reference loop. Encoded images are read back through Cairo and
 * compared pixel by pixel, allowing for Cairo's premultiplied colours. The encoder reports bad
 * input by returning an empty string.
 */
#include "base/png.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace base {
namespace {

TEST(Checksums, KnownVectors) {
  EXPECT_EQ(crc32(""), 0u);
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32("IEND"), 0xAE426082u);  // every PNG's last four bytes
  EXPECT_EQ(adler32(""), 1u);
  EXPECT_EQ(adler32("Wikipedia"), 0x11E60398u);
  // Sums carried across calls give the whole's.
  EXPECT_EQ(crc32("56789", crc32("1234")), crc32("123456789"));
  // The second argument is the running value of the bytes before, so the order of the pieces
  // matters.
  EXPECT_EQ(adler32("pedia", adler32("Wiki")), adler32("Wikipedia"));
  // Past the point where a sum without the modulus would overflow.
  std::string big(100000, '\xff');
  // The reference takes the modulus after each byte, so its sums stay small whatever the length.
  uint32_t a = 1, b = 0;
  for (size_t i = 0; i < big.size(); ++i) {
    a = (a + 255) % 65521;
    b = (b + a) % 65521;
  }
  EXPECT_EQ(adler32(big), (b << 16) | a);
}

struct Decoded {
  // Starts as a failure, so a result that was never filled in cannot pass for a decoded image.
  cairo_status_t status = CAIRO_STATUS_NULL_POINTER;
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // premultiplied, as Cairo holds it
};

// Reads the PNG back through Cairo's own reader (libpng underneath).
Decoded decode(const std::string& png) {
  struct Reader {
    const std::string* bytes;
    size_t at = 0;
  } reader{&png};
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // The position never passes the size, so the subtraction cannot wrap, and a short read
        // fails instead of running past the end.
        if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes->data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Decoded d;
  d.status = cairo_surface_status(surface);
  if (d.status == CAIRO_STATUS_SUCCESS) {
    // Cairo asks for a flush before the pixel memory is read directly.
    cairo_surface_flush(surface);
    d.width = cairo_image_surface_get_width(surface);
    d.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        uint32_t px;
        // Rows start a stride apart, which can exceed four bytes per pixel. Copying gives the
        // pixel in native byte order, as Cairo stores it.
        std::memcpy(&px, data + y * stride + x * 4, 4);
        d.argb.push_back(px);
      }
  }
  cairo_surface_destroy(surface);
  return d;
}

// Every pixel differs, alpha runs through all values, and the image data
// is over 64 KiB so that it needs more than one stored block.
TEST(EncodePNG, DecodesBackPixelForPixel) {
  const int w = 211, h = 97;
  std::vector<uint8_t> rgba;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int i = y * w + x;
      rgba.push_back(uint8_t(x));
      rgba.push_back(uint8_t(y * 2));
      rgba.push_back(uint8_t(i * 7));
      rgba.push_back(uint8_t(i % 5 == 0 ? 255 : i % 5 == 1 ? 0 : i));
    }
  // Each row has one filter byte before its pixels: (211 * 4 + 1) * 97 is 81965, above the 65535
  // bytes one stored block can hold.
  ASSERT_GT((w * 4 + 1) * h, 65535);
  std::string png = encodePNG(w, h, rgba);
  Decoded d = decode(png);
  ASSERT_EQ(d.status, CAIRO_STATUS_SUCCESS) << cairo_status_to_string(d.status);
  ASSERT_EQ(d.width, w);
  ASSERT_EQ(d.height, h);
  int mismatches = 0;
  for (int i = 0; i < w * h; ++i) {
    const uint32_t px = d.argb[i];
    const int a = rgba[i * 4 + 3];
    EXPECT_EQ(int(px >> 24), a) << "pixel " << i;
    for (int c = 0; c < 3; ++c) {
      // The shifts are 16, 8 and 0 for red, green and blue, with alpha in the top byte.
      const int got = int(px >> (16 - 8 * c)) & 0xFF;
      // Premultiplying rounds, so one step either way is allowed: 200 at alpha 128 gives about
      // 100.4, and 100 or 101 passes.
      const double want = rgba[i * 4 + c] * a / 255.0;
      if (got < want - 1 || got > want + 1) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(EncodePNG, RefusesSizesThatDoNotMatchThePixels) {
  std::vector<uint8_t> four(16, 0);
  // Four pixels of four bytes fill the 16 bytes exactly.
  EXPECT_FALSE(encodePNG(2, 2, four).empty());
  EXPECT_TRUE(encodePNG(2, 3, four).empty());
  EXPECT_TRUE(encodePNG(0, 0, {}).empty());
  // Two negative sides multiply to four pixels, which would match the buffer, so the signs need a
  // check of their own.
  EXPECT_TRUE(encodePNG(-2, -2, four).empty());
}

}  // namespace
}  // namespace base

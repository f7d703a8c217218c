// A minimal PNG writer for small images (the tray icon): 8-bit RGBA,
// uncompressed deflate blocks. Also the two checksums the format needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace base {

// CRC-32 (ISO-HDLC, as PNG chunks and zip use it).
uint32_t crc32(std::string_view bytes, uint32_t crc = 0);
// Adler-32 (the zlib stream's trailer).
uint32_t adler32(std::string_view bytes, uint32_t adler = 1);

// `rgba`: width × height pixels, rows top to bottom, four bytes each with
// straight (not premultiplied) alpha. Empty when the sizes do not match.
std::string encodePNG(int width, int height, std::span<const uint8_t> rgba);

}  // namespace base

/*
 * Builds a PNG in memory as a signature and three chunks. encodePNG puts a filter byte before each
 * pixel row, storedZlib wraps the rows with their Adler-32, and putChunk frames each part with its
 * length and CRC-32.
 */
#include "base/png.h"

#include <algorithm>
#include <array>

namespace base {

namespace {

constexpr std::array<uint32_t, 256> kCRCTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Shifts out one bit at a time, lowest first. For n = 128 seven shifts leave 1, and the eighth
    // step yields 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

void putBig32(std::string& out, uint32_t v) {
  out += char(v >> 24);
  out += char(v >> 16);
  out += char(v >> 8);
  out += char(v);
}

void putChunk(std::string& out, std::string_view type, std::string_view data) {
  putBig32(out, uint32_t(data.size()));
  std::string body(type);
  body += data;
  out += body;
  // The CRC covers type and data but not the length, which counts the data alone.
  putBig32(out, crc32(body));
}

// A zlib stream of stored deflate blocks: no compression, which a 32 × 32
// icon does not need.
std::string storedZlib(std::string_view raw) {
  constexpr size_t kMaxBlock = 65535;
  std::string out;
  out += char(0x78);  // deflate, 32 KiB window
  out += char(0x01);  // no preset dictionary, fastest; header check
  size_t at = 0;
  // Runs once even for empty input, because the stream needs a final block. For 4128 bytes the
  // length is 20 10 and its complement DF EF.
  do {
    size_t n = std::min(kMaxBlock, raw.size() - at);
    bool last = at + n == raw.size();
    out += char(last ? 1 : 0);  // BFINAL, BTYPE 00
    out += char(n & 0xFF);
    out += char(n >> 8);
    out += char(~n & 0xFF);
    out += char((~n >> 8) & 0xFF);
    out.append(raw.substr(at, n));
    at += n;
  } while (at < raw.size());
  putBig32(out, adler32(raw));
  return out;
}

}  // namespace

// Inverting on entry and exit lets calls chain: pass the CRC of the first part to continue with
// the second.
uint32_t crc32(std::string_view bytes, uint32_t crc) {
  crc = ~crc;
  for (unsigned char b : bytes) crc = kCRCTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

uint32_t adler32(std::string_view bytes, uint32_t adler) {
  constexpr uint32_t kMod = 65521;
  uint32_t a = adler & 0xFFFF, b = adler >> 16;
  for (unsigned char c : bytes) {
    a = (a + c) % kMod;
    b = (b + a) % kMod;
  }
  return (b << 16) | a;
}

std::string encodePNG(int width, int height, std::span<const uint8_t> rgba) {
  // Widening before multiplying avoids int overflow.
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return {};
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  putBig32(header, uint32_t(width));
  putBig32(header, uint32_t(height));
  header += char(8);  // bits per channel
  header += char(6);  // RGBA
  header += char(0);  // deflate
  header += char(0);  // adaptive filtering (each row says None)
  header += char(0);  // not interlaced
  putChunk(out, "IHDR", header);
  const size_t stride = size_t(width) * 4;
  std::string raw;
  raw.reserve((stride + 1) * size_t(height));
  for (int y = 0; y < height; ++y) {
    raw += char(0);  // filter: None
    raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * stride, stride);
  }
  putChunk(out, "IDAT", storedZlib(raw));
  putChunk(out, "IEND", {});
  return out;
}

}  // namespace base

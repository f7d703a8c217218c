/*
 * Checks how an HTTP response is read from a receive callback: where the body ends, which answers
 * are errors and where reading stops. feed() plays the connection by handing out a prepared string
 * piece by piece, and readResponse() pulls from it until the response is complete, broken or at
 * the body limit. A status other than 200 can still be a successful read, whereas malformed or
 * cut-off input comes back as an error text.
 */
#include "mitv/http.h"

#include <gtest/gtest.h>

#include "base/strings.h"

namespace mitv {
namespace {

// Serves `wire` in pieces of `piece` bytes, then the end of the stream.
RecvFn feed(const std::string& wire, size_t piece) {
  // The position is shared, so copies of the callback go on from the same place instead of
  // starting the stream again.
  auto pos = std::make_shared<size_t>(0);
  return [wire, piece, pos](char* buffer, size_t size) -> base::Result<size_t> {
    // Takes the smallest of the piece, the room in the buffer and what is left. Once the string is
    // used up this is 0, which the reader takes as the end of the stream.
    size_t n = std::min({piece, size, wire.size() - *pos});
    wire.copy(buffer, n, *pos);
    *pos += n;
    return n;
  };
}

TEST(HttpResponse, Framing) {
  // A declared length ends the body even when more bytes follow, so "okEXTRA" gives "ok"; without
  // a length the end of the stream does. A redirect is an error when it names a location, but a
  // plain 301 when it does not.
  struct Case {
    const char* name;
    std::string wire;
    int status;
    std::string body;  // or the error text's start when status is 0
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", 200, "ok"},
      {"until close", "HTTP/1.0 200 OK\r\n\r\nall of it", 200, "all of it"},
      {"bare LF lines", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", 200,
       "abcde"},
      {"header names any case", "HTTP/1.1 200 OK\r\ncontent-length: 1\r\n\r\nxy", 200, "x"},
      {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", 200, "z"},
      {"not 200 leaves the body", "HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n\r\nbusy", 503, ""},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", 0, "unexpected EOF"},
      {"cut in the head", "HTTP/1.1 200 OK\r\nContent-Le", 0, "unexpected EOF"},
      {"nothing at all", "", 0, "unexpected EOF"},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", 0, "malformed HTTP response"},
      {"bad status", "HTTP/1.1 2x0 OK\r\n\r\n", 0, "malformed HTTP status code"},
      {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", 0, "bad Content-Length"},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 0,
       "message cannot contain"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 0, "malformed chunked"},
      {"header line without colon", "HTTP/1.1 200 OK\r\nnonsense\r\n\r\n", 0, "malformed MIME header line"},
      {"unknown coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", 0, "unsupported transfer encoding"},
      {"redirect", "HTTP/1.1 301 Moved\r\nLocation: /x\r\n\r\n", 0, "mitv: redirects disabled"},
      {"redirect without location", "HTTP/1.1 301 Moved\r\n\r\n", 301, ""},
  };
  for (const auto& c : cases) {
    // Single bytes split line ends, chunk sizes and header names across reads, while 4096 delivers
    // the whole response at once, including bytes beyond its end. Both must give the same result.
    for (size_t piece : {size_t{1}, size_t{4096}}) {
      auto r = readResponse(feed(c.wire, piece), 100);
      if (c.status == 0) {
        ASSERT_FALSE(r) << c.name;
        EXPECT_TRUE(base::hasPrefix(r.error().message(), c.body)) << c.name << ": " << r.error().message();
      } else {
        ASSERT_TRUE(r) << c.name << ": " << r.error().message();
        EXPECT_EQ(r->status, c.status) << c.name;
        EXPECT_EQ(r->body, c.body) << c.name;
      }
    }
  }
}

TEST(HttpResponse, BodyStopsAtTheLimit) {
  std::string big(500, 'x');
  // The three wires carry the same 500 bytes under each way of framing (1f4 is 500 in
  // hexadecimal). Reaching the limit cuts the body to 101 bytes and is not an error, so a caller
  // that wants to detect an oversized body can allow one byte more than it accepts.
  for (std::string wire : {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n" + big, "HTTP/1.1 200 OK\r\n\r\n" + big,
                           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n" + big + "\r\n0\r\n\r\n"}) {
    auto r = readResponse(feed(wire, 64), 101);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->body.size(), 101u);
  }
}

TEST(HttpResponse, ManySmallChunks) {
  std::string wire = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Six bytes on the wire for one byte of body, so 600000 bytes are read for a body of 100000. The
  // limit of 1048576 stays out of the way, and work that grew with the square of the chunk count
  // would make this test very slow.
  for (int i = 0; i < 100000; ++i) wire += "1\r\nx\r\n";
  wire += "0\r\n\r\n";
  auto r = readResponse(feed(wire, 4096), 1 << 20);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body.size(), 100000u);
}

TEST(HttpResponse, EndlessHeadersAreRefused) {
  std::string wire = "HTTP/1.1 200 OK\r\n";
  while (wire.size() < 70 * 1024) wire += "X-Padding: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n";
  // The blank line that ends the headers never comes, so without a header limit this would run on
  // to "unexpected EOF". The body limit of 100 plays no part in it.
  auto r = readResponse(feed(wire, 4096), 100);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "server response headers too long");
}

}  // namespace
}  // namespace mitv

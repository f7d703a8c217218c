/*
 * Sends one GET over a fresh connection and parses the answer into a status and a bounded body.
 * httpGet() hands readResponse() a callback that reads from the connection under the request's
 * deadline, and a single Reader pulls the bytes through it for both head and body. The head
 * decides how the body is delimited: by chunks, by Content-Length, or by the peer closing. Only a
 * 200 has its body read, and a body longer than the maximum is cut there without an error. Each
 * request asks the peer to close, so leftover bytes need no draining.
 */
#include "mitv/http.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/strings.h"

namespace mitv {

const base::Error kErrRedirectsDisabled = base::Error::sentinel("mitv: redirects disabled");

namespace {

// A status line and headers longer than this are not a device's answer.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxChunkLineBytes = 4096;

// Line and block reads share one buffer, so body bytes that arrived together with the headers are
// still there for read(). Use a single Reader per response; a second one would miss what the first
// had buffered.
class Reader {
 public:
  explicit Reader(const RecvFn& recv) : recv_(recv) {}

  // One line without its CRLF (a bare LF is accepted too).
  base::Result<std::string> line(size_t& budget) {
    std::string line;
    while (true) {
      if (pos_ == end_) TRY_ERR(fill());
      if (pos_ == end_) return base::Error::make("unexpected EOF");
      char c = buf_[pos_++];
      if (c == '\n') break;
      // The budget belongs to the caller, who can spread it over many lines. A CR is charged to
      // it, the closing LF is not.
      if (budget == 0) return base::Error::make("server response headers too long");
      --budget;
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Appends up to `n` bytes; fewer only when the peer closes (`eof`).
  base::Error read(std::string& out, size_t n, bool& eof) {
    eof = false;
    while (n > 0) {
      if (pos_ == end_) TRY_ERR(fill());
      if (pos_ == end_) {
        eof = true;
        return {};
      }
      size_t take = std::min(n, end_ - pos_);
      out.append(buf_ + pos_, take);
      pos_ += take;
      n -= take;
    }
    return {};
  }

 private:
  // Discards the buffer, so call it only once pos_ has reached end_. If the two are still equal
  // afterwards, the peer has closed.
  base::Error fill() {
    pos_ = end_ = 0;
    size_t got = TRY(recv_(buf_, sizeof buf_));
    end_ = got;
    return {};
  }

  // Held by reference: the callback must outlive the Reader.
  const RecvFn& recv_;
  char buf_[16 * 1024];
  size_t pos_ = 0, end_ = 0;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equalAsciiFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

struct HttpHead {
  int status = 0;
  bool chunked = false;
  bool hasLength = false;
  uint64_t length = 0;
  std::string location;
};

base::Result<int> parseStatusLine(const std::string& line) {
  // "HTTP/1.1 200 OK"
  if (!base::hasPrefix(line, "HTTP/"))
    return base::errorf("malformed HTTP response %s", base::quoteEscaped(line).c_str());
  // In "HTTP/1.1 200 OK" the space is at 8 and the digits at 9 to 11, so the line needs at least
  // 12 characters.
  size_t sp = line.find(' ');
  if (sp == std::string::npos || line.size() < sp + 4)
    return base::errorf("malformed HTTP response %s", base::quoteEscaped(line).c_str());
  int status = 0;
  for (size_t i = sp + 1; i < sp + 4; ++i) {
    if (line[i] < '0' || line[i] > '9')
      return base::errorf("malformed HTTP status code %s", base::quoteEscaped(line).c_str());
    status = status * 10 + (line[i] - '0');
  }
  // The code must end after three digits, so "2000" is refused rather than read as 200.
  if (line.size() > sp + 4 && line[sp + 4] != ' ')
    return base::errorf("malformed HTTP status code %s", base::quoteEscaped(line).c_str());
  if (status < 100) return base::errorf("malformed HTTP status code %s", base::quoteEscaped(line).c_str());
  return status;
}

base::Result<HttpHead> readHead(Reader& reader) {
  // One budget covers the whole head, interim answers included, so a peer cannot keep sending
  // those forever.
  size_t budget = kMaxHeaderBytes;
  while (true) {
    // Declared inside the loop so that nothing from an interim answer carries over into the next
    // one.
    HttpHead head;
    std::string statusLine = TRY(reader.line(budget));
    head.status = TRY(parseStatusLine(statusLine));
    while (true) {
      std::string line = TRY(reader.line(budget));
      if (line.empty()) break;
      size_t colon = line.find(':');
      if (colon == std::string::npos || colon == 0) return base::errorf("malformed MIME header line: %s", line.c_str());
      std::string_view name(line.data(), colon);
      std::string_view value = base::trimSpace(std::string_view(line).substr(colon + 1));
      if (equalAsciiFold(name, "Content-Length")) {
        char* end = nullptr;
        std::string v(value);
        // strtoull would skip blanks and accept a sign, turning "-1" into a huge length, so the
        // first character has to be a digit.
        if (v.empty() || v[0] < '0' || v[0] > '9')
          return base::errorf("bad Content-Length %s", base::quoteEscaped(v).c_str());
        // strtoull sets errno on overflow but does not clear it on success, so an old value would
        // look like a failure.
        errno = 0;
        unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        if (*end != '\0' || errno != 0) return base::errorf("bad Content-Length %s", base::quoteEscaped(v).c_str());
        // Repeating the same length is harmless; only differing ones leave the end of the body
        // ambiguous.
        if (head.hasLength && head.length != n)
          return base::Error::make("message cannot contain multiple Content-Length headers");
        head.hasLength = true;
        head.length = n;
      } else if (equalAsciiFold(name, "Transfer-Encoding")) {
        std::string_view last = value;
        if (size_t comma = value.rfind(','); comma != std::string_view::npos)
          last = base::trimSpace(value.substr(comma + 1));
        if (equalAsciiFold(last, "chunked")) {
          head.chunked = true;
        } else if (!equalAsciiFold(value, "identity")) {
          return base::errorf("unsupported transfer encoding: %s", base::quoteEscaped(value).c_str());
        }
      } else if (equalAsciiFold(name, "Location")) {
        head.location = std::string(value);
      }
    }
    // Interim answers (100 Continue, 103 Early Hints) precede the real one.
    if (head.status >= 100 && head.status < 200 && head.status != 101) continue;
    return head;
  }
}

base::Error readChunked(Reader& reader, std::string& body, size_t max) {
  while (true) {
    size_t budget = kMaxChunkLineBytes;  // per line: many small chunks are fine
    std::string line = TRY(reader.line(budget));
    if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
    std::string_view sizeText = base::trimSpace(line);
    // Sixteen hex digits fill 64 bits exactly, so the sum below cannot overflow.
    if (sizeText.empty() || sizeText.size() > 16) return base::Error::make("malformed chunked encoding");
    uint64_t size = 0;
    for (char c : sizeText) {
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return base::Error::make("malformed chunked encoding");
      // For "1a": first 1, then 1 * 16 + 10 = 26 bytes.
      size = size * 16 + static_cast<uint64_t>(d);
    }
    if (size == 0) return {};  // trailers do not matter: the connection closes
    // Cannot wrap: no read goes beyond the room left, so body never grows past max. With max 10, 8
    // bytes held and a chunk of 5, room is 2 and only 2 bytes are read; the check below then ends
    // the body successfully.
    size_t room = max - body.size();
    bool eof = false;
    TRY_ERR(reader.read(body, size < room ? static_cast<size_t>(size) : room, eof));
    if (eof) return base::Error::make("unexpected EOF");
    if (body.size() >= max) return {};
    budget = kMaxChunkLineBytes;
    // Chunk data is followed by a line break of its own, which reads as an empty line. Anything
    // else means the size did not match the data.
    std::string crlf = TRY(reader.line(budget));
    if (!crlf.empty()) return base::Error::make("malformed chunked encoding");
  }
}

}  // namespace

std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Going through unsigned char keeps the shift below from going negative: byte 0xE9 indexes 14
  // and 9 and gives %E9.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

base::Result<HttpResponse> readResponse(const RecvFn& recv, size_t maxBody) {
  Reader reader(recv);
  HttpHead head = TRY(readHead(reader));

  HttpResponse response;
  response.status = head.status;
  switch (head.status) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
      // Without a Location there is nowhere to go: an ordinary status.
      if (!head.location.empty()) return kErrRedirectsDisabled;
      break;
    default: break;
  }
  // Any other status is still a successful result, with an empty body, so callers must check
  // `status`.
  if (head.status != 200) return response;

  base::Error readError;
  if (head.chunked) {
    readError = readChunked(reader, response.body, maxBody);
  } else if (head.hasLength) {
    // Compared as 64-bit before narrowing, so a length too large for size_t becomes maxBody
    // instead of being truncated.
    size_t want = head.length < maxBody ? static_cast<size_t>(head.length) : maxBody;
    bool eof = false;
    readError = reader.read(response.body, want, eof);
    // The peer closed before the promised length, or the capped part of it, had arrived.
    if (readError.ok() && eof) readError = base::Error::make("unexpected EOF");
  } else {
    bool eof = false;
    // With no length given, the close itself marks the end, so eof is not an error here.
    readError = reader.read(response.body, maxBody, eof);
  }
  if (readError.failed()) return readError;
  return response;
}

base::Result<HttpResponse> httpGet(const HttpRequest& request) {
  auto fail = [&](const base::Error& e) {
    return base::Error::prefix("Get " + base::quoteEscaped(request.url) + ": ", e);
  };

  auto dialed = Conn::dial(request.host, request.port, request.deadline);
  if (!dialed) return fail(dialed.error());
  Conn& conn = **dialed;

  // The Host header carries no zone (it means nothing to the peer).
  std::string hostHeader = request.host.substr(0, request.host.find('%'));
  // An IPv6 host gets its brackets back: fe80::1%eth0 with port 80 is sent as [fe80::1]:80.
  if (hostHeader.find(':') != std::string::npos) hostHeader.insert(0, 1, '[').push_back(']');
  hostHeader.append(":").append(std::to_string(request.port));
  std::string wire = "GET " + request.target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\nConnection: close\r\n\r\n";
  if (base::Error e = conn.sendAll(wire, request.deadline); e.failed()) return fail(e);

  // The callback borrows conn, which `dialed` keeps open until this function returns.
  auto response = readResponse([&](char* buffer, size_t size) { return conn.recv(buffer, size, request.deadline); },
                               request.maxBody);
  if (!response) return fail(response.error());
  return response;
}

}  // namespace mitv

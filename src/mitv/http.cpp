#include "mitv/http.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/strings.h"

namespace mitv {

const base::Error errRedirectsDisabled = base::Error::Sentinel("mitv: redirects disabled");

namespace {

// A status line and headers longer than this are not a device's answer.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxChunkLineBytes = 4096;

class Reader {
 public:
  explicit Reader(const RecvFn& recv) : recv_(recv) {}

  // One line without its CRLF (a bare LF is accepted too).
  base::Result<std::string> Line(size_t& budget) {
    std::string line;
    while (true) {
      if (pos_ == end_) TRY_ERR(Fill());
      if (pos_ == end_) return base::Error::New("unexpected EOF");
      char c = buf_[pos_++];
      if (c == '\n') break;
      if (budget == 0) return base::Error::New("server response headers too long");
      --budget;
      line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  // Appends up to `n` bytes; fewer only when the peer closes (`eof`).
  base::Error Read(std::string& out, size_t n, bool& eof) {
    eof = false;
    while (n > 0) {
      if (pos_ == end_) TRY_ERR(Fill());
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
  base::Error Fill() {
    pos_ = end_ = 0;
    size_t got = TRY(recv_(buf_, sizeof buf_));
    end_ = got;
    return {};
  }

  const RecvFn& recv_;
  char buf_[16 * 1024];
  size_t pos_ = 0, end_ = 0;
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualAsciiFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

struct HttpHead {
  int status = 0;
  bool chunked = false;
  bool has_length = false;
  uint64_t length = 0;
  std::string location;
};

base::Result<int> ParseStatusLine(const std::string& line) {
  // "HTTP/1.1 200 OK"
  if (!base::HasPrefix(line, "HTTP/")) return base::Errorf("malformed HTTP response %s", base::QuoteGo(line).c_str());
  size_t sp = line.find(' ');
  if (sp == std::string::npos || line.size() < sp + 4) return base::Errorf("malformed HTTP response %s", base::QuoteGo(line).c_str());
  int status = 0;
  for (size_t i = sp + 1; i < sp + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return base::Errorf("malformed HTTP status code %s", base::QuoteGo(line).c_str());
    status = status * 10 + (line[i] - '0');
  }
  if (line.size() > sp + 4 && line[sp + 4] != ' ') return base::Errorf("malformed HTTP status code %s", base::QuoteGo(line).c_str());
  if (status < 100) return base::Errorf("malformed HTTP status code %s", base::QuoteGo(line).c_str());
  return status;
}

base::Result<HttpHead> ReadHead(Reader& reader) {
  size_t budget = kMaxHeaderBytes;
  while (true) {
    HttpHead head;
    std::string status_line = TRY(reader.Line(budget));
    head.status = TRY(ParseStatusLine(status_line));
    while (true) {
      std::string line = TRY(reader.Line(budget));
      if (line.empty()) break;
      size_t colon = line.find(':');
      if (colon == std::string::npos || colon == 0) return base::Errorf("malformed MIME header line: %s", line.c_str());
      std::string_view name(line.data(), colon);
      std::string_view value = base::TrimSpace(std::string_view(line).substr(colon + 1));
      if (EqualAsciiFold(name, "Content-Length")) {
        char* end = nullptr;
        std::string v(value);
        if (v.empty() || v[0] < '0' || v[0] > '9') return base::Errorf("bad Content-Length %s", base::QuoteGo(v).c_str());
        errno = 0;
        unsigned long long n = std::strtoull(v.c_str(), &end, 10);
        if (*end != '\0' || errno != 0) return base::Errorf("bad Content-Length %s", base::QuoteGo(v).c_str());
        if (head.has_length && head.length != n) return base::Error::New("message cannot contain multiple Content-Length headers");
        head.has_length = true;
        head.length = n;
      } else if (EqualAsciiFold(name, "Transfer-Encoding")) {
        std::string_view last = value;
        if (size_t comma = value.rfind(','); comma != std::string_view::npos) last = base::TrimSpace(value.substr(comma + 1));
        if (EqualAsciiFold(last, "chunked")) {
          head.chunked = true;
        } else if (!EqualAsciiFold(value, "identity")) {
          return base::Errorf("unsupported transfer encoding: %s", base::QuoteGo(value).c_str());
        }
      } else if (EqualAsciiFold(name, "Location")) {
        head.location = std::string(value);
      }
    }
    // Interim answers (100 Continue, 103 Early Hints) precede the real one.
    if (head.status >= 100 && head.status < 200 && head.status != 101) continue;
    return head;
  }
}

base::Error ReadChunked(Reader& reader, std::string& body, size_t max) {
  while (true) {
    size_t budget = kMaxChunkLineBytes;  // per line: many small chunks are fine
    std::string line = TRY(reader.Line(budget));
    if (size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
    std::string_view size_text = base::TrimSpace(line);
    if (size_text.empty() || size_text.size() > 16) return base::Error::New("malformed chunked encoding");
    uint64_t size = 0;
    for (char c : size_text) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return base::Error::New("malformed chunked encoding");
      size = size * 16 + static_cast<uint64_t>(d);
    }
    if (size == 0) return {};  // trailers do not matter: the connection closes
    size_t room = max - body.size();
    bool eof = false;
    TRY_ERR(reader.Read(body, size < room ? static_cast<size_t>(size) : room, eof));
    if (eof) return base::Error::New("unexpected EOF");
    if (body.size() >= max) return {};
    budget = kMaxChunkLineBytes;
    std::string crlf = TRY(reader.Line(budget));
    if (!crlf.empty()) return base::Error::New("malformed chunked encoding");
  }
}

}  // namespace

std::string QueryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
        c == '~') {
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

base::Result<HttpResponse> ReadResponse(const RecvFn& recv, size_t max_body) {
  Reader reader(recv);
  HttpHead head = TRY(ReadHead(reader));

  HttpResponse response;
  response.status = head.status;
  switch (head.status) {
    case 301: case 302: case 303: case 307: case 308:
      // Without a Location there is nowhere to go: an ordinary status.
      if (!head.location.empty()) return errRedirectsDisabled;
      break;
    default: break;
  }
  if (head.status != 200) return response;

  base::Error read_error;
  if (head.chunked) {
    read_error = ReadChunked(reader, response.body, max_body);
  } else if (head.has_length) {
    size_t want = head.length < max_body ? static_cast<size_t>(head.length) : max_body;
    bool eof = false;
    read_error = reader.Read(response.body, want, eof);
    if (!read_error && eof) read_error = base::Error::New("unexpected EOF");
  } else {
    bool eof = false;
    read_error = reader.Read(response.body, max_body, eof);
  }
  if (read_error) return read_error;
  return response;
}

base::Result<HttpResponse> HttpGet(const HttpRequest& request) {
  auto fail = [&](const base::Error& e) { return base::Error::Prefix("Get " + base::QuoteGo(request.url) + ": ", e); };

  auto dialed = Conn::Dial(request.host, request.port, request.deadline);
  if (!dialed) return fail(dialed.error());
  Conn& conn = **dialed;

  // The Host header carries no zone (it means nothing to the peer).
  std::string host_header = request.host.substr(0, request.host.find('%'));
  if (host_header.find(':') != std::string::npos) host_header.insert(0, 1, '[').push_back(']');
  host_header.append(":").append(std::to_string(request.port));
  std::string wire = "GET " + request.target + " HTTP/1.1\r\nHost: " + host_header + "\r\nConnection: close\r\n\r\n";
  if (base::Error e = conn.SendAll(wire, request.deadline)) return fail(e);

  auto response = ReadResponse([&](char* buffer, size_t size) { return conn.Recv(buffer, size, request.deadline); },
                               request.max_body);
  if (!response) return fail(response.error());
  return response;
}

}  // namespace mitv

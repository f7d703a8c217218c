// The few parts of HTTP/1.1 the device needs: one GET per connection, no
// keep-alive, no redirects followed, the body cut off at a limit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "mitv/conn.h"

namespace mitv {

// The sentinel that a redirect answer is reported with.
extern const base::Error kErrRedirectsDisabled;

struct HttpResponse {
  int status = 0;
  // Only read when the status is 200: at most `maxBody` bytes of it.
  std::string body;
};

struct HttpRequest {
  std::string host;  // IP literal, for connecting (IPv6 zone allowed)
  int port = 0;
  std::string target;  // "/endpoint?query"
  std::string url;     // the whole URL, for error texts
  Clock::time_point deadline;
  size_t maxBody = 0;
};

// Sends the GET and reads the answer under the one deadline. A redirect
// (301, 302, 303, 307, 308 with a Location) is an error that wraps
// errRedirectsDisabled; other statuses come back with an empty body.
// Transport errors read `get "<url>": <reason>`.
base::Result<HttpResponse> httpGet(const HttpRequest& request);

// Reads one answer from `recv` (which returns 0 at the end of the stream):
// the part of httpGet after the request went out.
using RecvFn = std::function<base::Result<size_t>(char* buffer, size_t size)>;
base::Result<HttpResponse> readResponse(const RecvFn& recv, size_t maxBody);

// application/x-www-form-urlencoded escaping of one key or value.
std::string queryEscape(std::string_view text);

}  // namespace mitv

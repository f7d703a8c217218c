/*
 * Turns each remote-control operation into one HTTP GET and its answer into a value or an error.
 * The operations go through Link::call, which checks the address, builds the URL, fetches it under
 * one deadline and passes the body to decodeReply. Operations that return a value give call a
 * lambda that fills their local variables, and use these only after call has succeeded. The one
 * shared mutable state is the port override for tests, read when a Link is made.
 */
#include "mitv/mitv.h"

#include <algorithm>
#include <atomic>

#include "base/ip.h"
#include "base/strings.h"
#include "mitv/http.h"
#include "mitv/reply.h"

namespace mitv {

namespace json = base::json;

namespace {

std::atomic<int> portForTesting{0};

const base::Error kErrAddress = base::Error::sentinel("mitv: enter a literal device IP address");

}  // namespace

bool acceptableHost(std::string_view host) {
  auto ip = base::parseIpLiteral(host);
  return ip && !ip->isUnspecified() && !ip->isMulticast();
}

// The override is read once, here, so a Link keeps its port when a ScopedPortForTesting begins or
// ends later.
Link::Link(std::string entered) : host(std::move(entered)) {
  if (int port = portForTesting.load(); port != 0) client.port = port;
}

// exchange sets the new port and yields the old one in one step; nested scopes must end in reverse
// order to restore the right port.
ScopedPortForTesting::ScopedPortForTesting(int port) : previous_(portForTesting.exchange(port)) {}
ScopedPortForTesting::~ScopedPortForTesting() { portForTesting.store(previous_); }

std::string requestURL(std::string_view host, int port, std::string_view endpoint, Query query) {
  std::string hostPart;
  // A colon marks IPv6, which needs brackets so that its colons are not read as the port
  // separator: a:b%z becomes [a:b%25z].
  if (host.find(':') != std::string_view::npos) {
    std::string_view addr = host, zone;
    if (size_t percent = host.find('%'); percent != std::string_view::npos) {
      addr = host.substr(0, percent);
      zone = host.substr(percent + 1);
    }
    hostPart.append("[").append(addr);
    if (!zone.empty()) hostPart.append("%25").append(zone);
    hostPart.append("]");
  } else {
    hostPart = std::string(host);
  }
  std::stable_sort(query.begin(), query.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string q;
  for (const auto& [key, value] : query) {
    if (!q.empty()) q += '&';
    q += queryEscape(key) + "=" + queryEscape(value);
  }
  return "http://" + hostPart + ":" + std::to_string(port) + "/" + std::string(endpoint) + (q.empty() ? "" : "?" + q);
}

base::Error Link::call(std::string_view endpoint, Query query, const Decoder& decode) const {
  if (!acceptableHost(host)) return kErrAddress;

  HttpRequest request;
  request.host = host;
  request.port = client.port;
  request.url = requestURL(host, client.port, endpoint, std::move(query));
  // Everything after "http://host:port".
  request.target = request.url.substr(request.url.find('/', sizeof "http://" - 1));
  request.deadline = Clock::now() + client.timeout;
  // One byte over the limit is let in, so that a longer body, cut off at 1048577 bytes, can be
  // told from one of exactly 1048576, which passes.
  request.maxBody = kMaxBodyBytes + 1;

  HttpResponse response = TRY(httpGet(request));
  if (response.status != 200) return base::errorf("mitv: HTTP %d", response.status);
  if (response.body.size() > kMaxBodyBytes) return base::Error::make("mitv: response too large");

  return decodeReply(response.body, decode);
}

base::Result<std::string> Link::deviceName() const {
  std::string name;
  TRY_ERR(
      call("request", {{"action", "isalive"}}, [&](const json::Value& data) { return decodeDeviceName(data, name); }));
  return name;
}

base::Result<std::vector<Source>> Link::sources() const {
  std::vector<Source> sources;
  TRY_ERR(call("controller", {{"action", "getsources"}},
               [&](const json::Value& data) { return decodeSources(data, sources); }));
  return sources;
}

base::Error Link::select(int64_t id) const {
  return call("controller", {{"action", "changesource2"}, {"sourceid", std::to_string(id)}});
}

base::Result<int> Link::volume() const {
  // Both stay 0 when the device sends no data, so the missing maximum is caught below as an
  // invalid range.
  int64_t volume = 0, maxVolume = 0;
  TRY_ERR(call("controller", {{"action", "getvolume"}},
               [&](const json::Value& data) { return decodeVolume(data, volume, maxVolume); }));
  // This also rules out a division by zero and keeps the result within 0 to 100. The division
  // drops the fraction: 1 of 3 gives 33.
  if (maxVolume <= 0 || volume < 0 || volume > maxVolume) return base::Error::make("mitv: invalid volume range");
  // 128 bits: a device may report any maximum without the product overflowing.
  return static_cast<int>(static_cast<__int128>(volume) * 100 / maxVolume);
}

base::Error Link::press(std::string_view key) const {
  if (key != "volumeup" && key != "volumedown") return base::Error::make("mitv: unsupported key");
  return call("controller", {{"action", "keyevent"}, {"keycode", std::string(key)}});
}

}  // namespace mitv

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

std::atomic<int> port_for_testing{0};

const base::Error errAddress = base::Error::Sentinel("mitv: enter a literal device IP address");

}  // namespace

bool acceptableHost(std::string_view host) {
  auto ip = base::ParseIpLiteral(host);
  return ip && !ip->IsUnspecified() && !ip->IsMulticast();
}

Link New(std::string host) {
  Link link;
  link.Host = std::move(host);
  if (int port = port_for_testing.load(); port != 0) link.client.port = port;
  return link;
}

ScopedPortForTesting::ScopedPortForTesting(int port) : previous_(port_for_testing.exchange(port)) {}
ScopedPortForTesting::~ScopedPortForTesting() { port_for_testing.store(previous_); }

std::string requestURL(std::string_view host, int port, std::string_view endpoint, Query query) {
  std::string host_part;
  if (host.find(':') != std::string_view::npos) {
    std::string_view addr = host, zone;
    if (size_t percent = host.find('%'); percent != std::string_view::npos) {
      addr = host.substr(0, percent);
      zone = host.substr(percent + 1);
    }
    host_part.append("[").append(addr);
    if (!zone.empty()) host_part.append("%25").append(zone);
    host_part.append("]");
  } else {
    host_part = std::string(host);
  }
  std::stable_sort(query.begin(), query.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string q;
  for (const auto& [key, value] : query) {
    if (!q.empty()) q += '&';
    q += QueryEscape(key) + "=" + QueryEscape(value);
  }
  return "http://" + host_part + ":" + std::to_string(port) + "/" + std::string(endpoint) + (q.empty() ? "" : "?" + q);
}

base::Error Link::call(std::string_view endpoint, Query query, const Decoder& decode) const {
  if (!acceptableHost(Host)) return errAddress;

  HttpRequest request;
  request.host = Host;
  request.port = client.port;
  request.url = requestURL(Host, client.port, endpoint, std::move(query));
  // Everything after "http://host:port".
  request.target = request.url.substr(request.url.find('/', sizeof "http://" - 1));
  request.deadline = Clock::now() + client.timeout;
  request.max_body = kMaxBodyBytes + 1;

  HttpResponse response = TRY(HttpGet(request));
  if (response.status != 200) return base::Errorf("mitv: HTTP %d", response.status);
  if (response.body.size() > kMaxBodyBytes) return base::Error::New("mitv: response too large");

  return decodeReply(response.body, decode);
}

base::Result<std::string> Link::DeviceName() const {
  std::string name;
  TRY_ERR(call("request", {{"action", "isalive"}}, [&](const json::Value& data) { return decodeDeviceName(data, name); }));
  return name;
}

base::Result<std::vector<Source>> Link::Sources() const {
  std::vector<Source> sources;
  TRY_ERR(call("controller", {{"action", "getsources"}}, [&](const json::Value& data) { return decodeSources(data, sources); }));
  return sources;
}

base::Error Link::Select(int64_t id) const {
  return call("controller", {{"action", "changesource2"}, {"sourceid", std::to_string(id)}});
}

base::Result<int> Link::Volume() const {
  int64_t volume = 0, max_volume = 0;
  TRY_ERR(call("controller", {{"action", "getvolume"}},
               [&](const json::Value& data) { return decodeVolume(data, volume, max_volume); }));
  if (max_volume <= 0 || volume < 0 || volume > max_volume) return base::Error::New("mitv: invalid volume range");
  // 128 bits: a device may report any maximum without the product overflowing.
  return static_cast<int>(static_cast<__int128>(volume) * 100 / max_volume);
}

base::Error Link::Press(std::string_view key) const {
  if (key != "volumeup" && key != "volumedown") return base::Error::New("mitv: unsupported key");
  return call("controller", {{"action", "keyevent"}, {"keycode", std::string(key)}});
}

}  // namespace mitv

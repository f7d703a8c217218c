#include "mitv/reply.h"

#include "base/strings.h"

namespace mitv {

namespace json = base::json;

base::Error decodeReply(std::string_view body, const Decoder& decode) {
  json::Value root = TRY(json::Parse(body));
  TRY_ERR(json::ExpectObject(root, "response"));
  std::string msg;
  const json::Value* data = nullptr;
  for (const json::Member& m : root.members) {
    if (json::NameMatches(m.key, "msg")) {
      TRY_ERR(json::ReadString(m.value, "msg", msg));
    } else if (json::NameMatches(m.key, "data")) {
      data = &m.value;
    }
  }
  if (msg != "success") return base::Error::New("mitv: request rejected");
  if (decode && data) return decode(*data);
  return {};
}

base::Error decodeDeviceName(const json::Value& data, std::string& name) {
  TRY_ERR(json::ExpectObject(data, "data"));
  for (const json::Member& m : data.members)
    if (json::NameMatches(m.key, "devicename")) TRY_ERR(json::ReadString(m.value, "devicename", name));
  return {};
}

base::Error decodeSources(const json::Value& data, std::vector<Source>& sources) {
  TRY_ERR(json::ExpectObject(data, "data"));
  for (const json::Member& m : data.members) {
    if (!json::NameMatches(m.key, "sourceList")) continue;
    const json::Value& v = m.value;
    sources.clear();
    if (v.kind == json::Kind::Null) continue;
    if (v.kind != json::Kind::Array)
      return base::Errorf("json: cannot unmarshal %s into sourceList of type array", json::KindName(v.kind));
    for (const json::Value& entry : v.items) {
      TRY_ERR(json::ExpectObject(entry, "sourceList entry"));
      Source s;
      for (const json::Member& f : entry.members) {
        if (json::NameMatches(f.key, "sourceId")) {
          TRY_ERR(json::ReadInt(f.value, "sourceId", s.ID));
        } else if (json::NameMatches(f.key, "sourceName")) {
          TRY_ERR(json::ReadString(f.value, "sourceName", s.Name));
        }
      }
      sources.push_back(std::move(s));
    }
  }
  return {};
}

base::Error decodeVolume(const json::Value& data, int64_t& volume, int64_t& max_volume) {
  TRY_ERR(json::ExpectObject(data, "data"));
  for (const json::Member& m : data.members) {
    if (json::NameMatches(m.key, "volume")) {
      TRY_ERR(json::ReadInt(m.value, "volume", volume));
    } else if (json::NameMatches(m.key, "maxVolume")) {
      TRY_ERR(json::ReadInt(m.value, "maxVolume", max_volume));
    }
  }
  return {};
}

}  // namespace mitv

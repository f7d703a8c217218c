/*
 * Checks the device's JSON answer and copies the wanted members into the caller's variables.
 * decodeReply takes the envelope and, on success, hands its data member to the decoder it was
 * given; the other functions do the work of such decoders. Members with other names are skipped,
 * and a missing one leaves its output untouched.
 */
#include "mitv/reply.h"

#include "base/strings.h"

namespace mitv {

namespace json = base::json;

base::Error decodeReply(std::string_view body, const Decoder& decode) {
  json::Value root = TRY(json::parse(body));
  TRY_ERR(json::expectObject(root, "response"));
  std::string msg;
  const json::Value* data = nullptr;
  // The members are all read before msg is judged, so their order does not matter; of repeated
  // data members the last counts.
  for (const json::Member& m : root.members) {
    if (json::nameMatches(m.key, "msg")) {
      TRY_ERR(json::readString(m.value, "msg", msg));
    } else if (json::nameMatches(m.key, "data")) {
      // Points into root, which lives until decode has returned, so a decoder must copy what it
      // keeps.
      data = &m.value;
    }
  }
  if (msg != "success") return base::Error::make("mitv: request rejected");
  if (decode && data) return decode(*data);
  return {};
}

base::Error decodeDeviceName(const json::Value& data, std::string& name) {
  TRY_ERR(json::expectObject(data, "data"));
  for (const json::Member& m : data.members)
    if (json::nameMatches(m.key, "devicename")) TRY_ERR(json::readString(m.value, "devicename", name));
  return {};
}

base::Error decodeSources(const json::Value& data, std::vector<Source>& sources) {
  TRY_ERR(json::expectObject(data, "data"));
  for (const json::Member& m : data.members) {
    if (!json::nameMatches(m.key, "sourceList")) continue;
    const json::Value& v = m.value;
    // A repeated sourceList replaces the earlier one instead of adding to it, and a null one
    // leaves the list empty.
    sources.clear();
    if (v.kind == json::Kind::kNull) continue;
    if (v.kind != json::Kind::kArray)
      return base::errorf("json: cannot unmarshal %s into sourceList of type array", json::kindName(v.kind));
    for (const json::Value& entry : v.items) {
      TRY_ERR(json::expectObject(entry, "sourceList entry"));
      // A fresh record for each entry: one without an id or name keeps 0 or an empty string, not
      // the values of the entry before.
      Source s;
      for (const json::Member& f : entry.members) {
        if (json::nameMatches(f.key, "sourceId")) {
          TRY_ERR(json::readInt(f.value, "sourceId", s.id));
        } else if (json::nameMatches(f.key, "sourceName")) {
          TRY_ERR(json::readString(f.value, "sourceName", s.name));
        }
      }
      sources.push_back(std::move(s));
    }
  }
  return {};
}

base::Error decodeVolume(const json::Value& data, int64_t& volume, int64_t& maxVolume) {
  TRY_ERR(json::expectObject(data, "data"));
  for (const json::Member& m : data.members) {
    if (json::nameMatches(m.key, "volume")) {
      TRY_ERR(json::readInt(m.value, "volume", volume));
    } else if (json::nameMatches(m.key, "maxVolume")) {
      TRY_ERR(json::readInt(m.value, "maxVolume", maxVolume));
    }
  }
  return {};
}

}  // namespace mitv

/*
 * Decides whether to accept a process or a named object, purely from facts the caller has
 * gathered. Both judges run their checks in order and return at the first failure with its reason.
 * They share the integrity floor from lowestTrusted.
 */
#include "platform/instance_trust.h"

#include <algorithm>

namespace platform {

namespace {

std::string levelName(uint32_t level) {
  // Tested from the highest down, so 0x2100 is named medium.
  if (level >= kIntegritySystem) return "system";
  if (level >= kIntegrityHigh) return "high";
  if (level >= kIntegrityMedium) return "medium";
  if (level >= kIntegrityLow) return "low";
  return "untrusted";
}

// Windows paths compare without regard to case; a fold of ASCII is enough,
// as both sides read the same image's path from the kernel.
bool samePath(const std::string& a, const std::string& b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // Sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

Verdict refuse(std::string why) { return {false, std::move(why)}; }

}  // namespace

// Own level high (0x3000) gives a floor of medium (0x2000); own level low (0x1000) gives low.
uint32_t lowestTrusted(uint32_t own) { return std::min(own, kIntegrityMedium); }

Verdict judgePeer(const ProcessFacts& own, const ProcessFacts& peer, Peer role) {
  // Must come first: two unread users would compare equal below, and the level is dereferenced.
  if (own.user.empty() || !own.integrity) return refuse("this process's own token could not be read");
  if (peer.user.empty() || !peer.integrity) return refuse("its process's token could not be read");
  if (peer.user != own.user) return refuse("it runs as another user (" + peer.user + ")");
  if (*peer.integrity < lowestTrusted(*own.integrity))
    return refuse("it runs at " + levelName(*peer.integrity) + " integrity, below " +
                  levelName(lowestTrusted(*own.integrity)));
  if (role == Peer::kSender) return {true, {}};
  // Empty paths are refused explicitly, since samePath would find two unread ones equal.
  if (own.executable.empty() || peer.executable.empty() || !samePath(own.executable, peer.executable))
    return refuse("it is another program (" + (peer.executable.empty() ? "unknown" : peer.executable) + ")");
  return {true, {}};
}

Verdict judgeObject(const ProcessFacts& own, const ObjectFacts& object) {
  if (own.user.empty() || !own.integrity) return refuse("this process's own token could not be read");
  // An unread owner is empty and own.user is not, so it is refused here as well.
  if (object.owner != own.user)
    return refuse("another program made it (owner " + (object.owner.empty() ? "unknown" : object.owner) + ")");
  // No access list differs from an empty one, which grants nobody anything and passes the loop
  // below.
  if (!object.grantees) return refuse("another program made it (open to everyone)");
  for (const std::string& sid : *object.grantees)
    if (sid != own.user) return refuse("another program made it (open to " + sid + ")");
  // A missing label always passes the next check, as the floor is never above medium.
  const uint32_t label = object.label.value_or(kIntegrityMedium);
  if (label < lowestTrusted(*own.integrity)) return refuse("a process at " + levelName(label) + " integrity made it");
  return {true, {}};
}

}  // namespace platform

// Who the single-instance channel trusts, decided from what the kernel
// reports of the process at the other end and of a named object found in
// place: portable, so that the rules Wine cannot show (it runs every process
// at one integrity level as one user) are tested natively.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Integrity levels as Windows numbers them (the last part of the mandatory
// label's SID); levels in between count as the one below.
inline constexpr uint32_t kIntegrityUntrusted = 0x0000;
inline constexpr uint32_t kIntegrityLow = 0x1000;
inline constexpr uint32_t kIntegrityMedium = 0x2000;
inline constexpr uint32_t kIntegrityHigh = 0x3000;
inline constexpr uint32_t kIntegritySystem = 0x4000;

// What the kernel reports of a process; empty or nullopt where it could not
// be read.
struct ProcessFacts {
  std::string user;                   // the user's SID, "S-1-5-21-…"
  std::optional<uint32_t> integrity;  // the token's integrity level
  std::string executable;             // the full path of its image
};

// What the other end is to this process.
enum class Peer {
  kSender,         // a second start handing over its arguments, seen by the instance
  kCommandSender,  // a command start waiting for an answer, seen by the instance
  kInstance,       // the process serving the channel, seen before anything is sent
};

struct Verdict {
  bool accepted = false;
  std::string why;  // for a refusal: what about the other end
};

// The same user, at no lower a level than this process's or medium,
// whichever is lower (so an elevated instance still hears a normal start and
// an elevated start a normal instance, but neither a sandboxed, low one);
// and, but for a mere hand-over, the same executable.
Verdict judgePeer(const ProcessFacts& own, const ProcessFacts& peer, Peer role);

// The lowest level the channel takes: what its objects are labelled with.
uint32_t lowestTrusted(uint32_t own);

// A named object found already there (the lock): its owner, the SIDs its
// access list grants anything to, and its integrity label (none counts as
// medium, as Windows counts it).
struct ObjectFacts {
  std::string owner;
  std::optional<std::vector<std::string>> grantees;  // nullopt: no access list, open to all
  std::optional<uint32_t> label;
};

// Whether it is one this user's Vexo made: owned by this user, granting
// nothing to anyone else, labelled no lower than the channel takes.
Verdict judgeObject(const ProcessFacts& own, const ObjectFacts& object);

}  // namespace platform

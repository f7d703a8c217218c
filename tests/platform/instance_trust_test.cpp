// Whom the single-instance channel trusts, as a table: the rules Wine cannot
// show, where every process is the same user at high integrity.
#include "platform/instance_trust.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The two users differ in the last part of the identifier only, so a comparison that stopped short
// of the end would take one for the other.
const std::string kMe = "S-1-5-21-1-2-3-1001";
const std::string kOther = "S-1-5-21-1-2-3-1002";
const std::string kVexo = "C:\\Program Files\\Vexo\\vexo.exe";

// The defaults describe this user running the same executable, so a case spells out only what it
// changes. The user comes before the executable, which is why the cases about paths pass kMe
// explicitly.
ProcessFacts process(uint32_t level, std::string user = kMe, std::string executable = kVexo) {
  return {std::move(user), level, std::move(executable)};
}

// Who may drive the instance, and whom a start talks to: the same user, at
// no lower level than its own or medium; an answer, and anything sent at
// all, only between processes of the same executable.
TEST(InstanceTrust, JudgesTheOtherEndByUserLevelAndExecutable) {
  const ProcessFacts elevated = process(kIntegrityHigh);
  const ProcessFacts normal = process(kIntegrityMedium);
  const ProcessFacts sandboxed = process(kIntegrityLow);
  // Value-initialised: the user is empty and the level has no value, which is how a token that
  // could not be read is represented. An absent level is not the same as the untrusted one and has
  // its own refusal text.
  const ProcessFacts unreadable{};
  // One pair of processes is judged in three roles. The single text is enough because a pair
  // refused in several roles is refused for the same reason in each.
  struct Case {
    const char* what;
    ProcessFacts own;
    ProcessFacts peer;
    bool sender, commandSender, instance;  // accepted in each role
    const char* why;                       // the refusal's text, in every refusing role
  };
  // The floor is the lower of the own level and medium. An elevated process therefore takes a
  // medium caller, and a sandboxed one takes a low caller but not an untrusted one. One below
  // medium is still reported as low, so levels between two named ones take the lower name. A
  // different executable leaves kSender accepted and refuses the other two roles. Paths are
  // compared whole and without regard to case, so neither a copy in another directory nor a path
  // with something added at the end passes.
  const Case cases[] = {
      {"elevated, untrusted caller", elevated, process(kIntegrityUntrusted), false, false, false,
       "it runs at untrusted integrity, below medium"},
      {"elevated, low caller", elevated, process(kIntegrityLow), false, false, false,
       "it runs at low integrity, below medium"},
      {"elevated, just under medium", elevated, process(kIntegrityMedium - 1), false, false, false,
       "it runs at low integrity, below medium"},
      {"elevated, medium caller", elevated, process(kIntegrityMedium), true, true, true, ""},
      {"elevated, medium-plus caller", elevated, process(kIntegrityMedium + 0x100), true, true, true, ""},
      {"elevated, high caller", elevated, process(kIntegrityHigh), true, true, true, ""},
      {"elevated, system caller", elevated, process(kIntegritySystem), true, true, true, ""},
      {"elevated, another user at high", elevated, process(kIntegrityHigh, kOther), false, false, false,
       "it runs as another user (S-1-5-21-1-2-3-1002)"},
      {"elevated, unreadable caller", elevated, unreadable, false, false, false,
       "its process's token could not be read"},
      {"normal, untrusted caller", normal, process(kIntegrityUntrusted), false, false, false,
       "it runs at untrusted integrity, below medium"},
      {"normal, low caller", normal, process(kIntegrityLow), false, false, false,
       "it runs at low integrity, below medium"},
      {"normal, medium caller", normal, process(kIntegrityMedium), true, true, true, ""},
      {"normal, high caller", normal, process(kIntegrityHigh), true, true, true, ""},
      {"normal, system caller", normal, process(kIntegritySystem), true, true, true, ""},
      {"normal, another user at medium", normal, process(kIntegrityMedium, kOther), false, false, false,
       "it runs as another user (S-1-5-21-1-2-3-1002)"},
      {"normal, unreadable caller", normal, unreadable, false, false, false, "its process's token could not be read"},
      {"normal, user readable but not its level", normal, ProcessFacts{kMe, std::nullopt, kVexo}, false, false, false,
       "its process's token could not be read"},
      {"sandboxed, low caller", sandboxed, process(kIntegrityLow), true, true, true, ""},
      {"sandboxed, untrusted caller", sandboxed, process(kIntegrityUntrusted), false, false, false,
       "it runs at untrusted integrity, below low"},
      {"unreadable own token, medium caller", unreadable, process(kIntegrityMedium), false, false, false,
       "this process's own token could not be read"},
      // The executable matters for an answer and for the instance a start talks to.
      {"normal, another program at medium", normal, process(kIntegrityMedium, kMe, "C:\\Temp\\vexo.exe"), true, false,
       false, "it is another program (C:\\Temp\\vexo.exe)"},
      {"normal, the same path in other case", normal,
       process(kIntegrityMedium, kMe, "c:\\program files\\VEXO\\Vexo.EXE"), true, true, true, ""},
      {"normal, a path that only starts alike", normal, process(kIntegrityMedium, kMe, kVexo + ".bak"), true, false,
       false, "it is another program (C:\\Program Files\\Vexo\\vexo.exe.bak)"},
      {"normal, its path unreadable", normal, process(kIntegrityMedium, kMe, ""), true, false, false,
       "it is another program (unknown)"},
      {"own path unreadable", process(kIntegrityMedium, kMe, ""), normal, true, false, false,
       "it is another program (C:\\Program Files\\Vexo\\vexo.exe)"},
  };
  for (const Case& c : cases) {
    // Pairs each role with its own expected answer, so that the same facts go through judgePeer
    // three times and only the role can make the difference.
    const std::pair<Peer, bool> roles[] = {
        {Peer::kSender, c.sender}, {Peer::kCommandSender, c.commandSender}, {Peer::kInstance, c.instance}};
    for (const auto& [role, accepted] : roles) {
      Verdict v = judgePeer(c.own, c.peer, role);
      EXPECT_EQ(v.accepted, accepted) << c.what << ", role " << static_cast<int>(role);
      // An accepted peer must leave the text empty. A leftover reason would fail here even when
      // the verdict itself is right.
      EXPECT_EQ(v.why, accepted ? "" : c.why) << c.what << ", role " << static_cast<int>(role);
    }
  }
}

// The channel's objects are labelled at the lowest level it takes.
TEST(InstanceTrust, LabelsAtItsOwnLevelOrMedium) {
  // High and system give medium, while low stays low: the result never rises above medium. Under
  // Windows' integrity rules an object labelled high would by default refuse writes from a medium
  // process, which the table above accepts as a sender.
  EXPECT_EQ(lowestTrusted(kIntegritySystem), kIntegrityMedium);
  EXPECT_EQ(lowestTrusted(kIntegrityHigh), kIntegrityMedium);
  EXPECT_EQ(lowestTrusted(kIntegrityMedium), kIntegrityMedium);
  EXPECT_EQ(lowestTrusted(kIntegrityLow), kIntegrityLow);
}

// A lock found in place is taken for a running Vexo's only when this user
// made it for itself alone, at no lower a level than the channel takes.
TEST(InstanceTrust, TakesAnObjectFoundInPlaceOnlyWhenThisUserMadeItForItselfAlone) {
  using Grantees = std::optional<std::vector<std::string>>;
  struct Case {
    const char* what;
    ProcessFacts own;
    ObjectFacts object;
    const char* why;  // empty: accepted
  };
  // Both are judged against objects labelled medium or low. The elevated one must accept a medium
  // object, or it would not recognise the lock of a normal instance.
  const ProcessFacts normal = process(kIntegrityMedium);
  const ProcessFacts elevated = process(kIntegrityHigh);
  // A missing access list means open to everyone, which is why nullopt is refused where a list
  // holding only this user passes. A missing label counts as medium. The texts also fix the order
  // of the checks: an unreadable own token is reported before the owner is compared, and an
  // unknown or foreign owner before the access list. When the list names this user and another,
  // only the other appears in the text.
  const Case cases[] = {
      {"as Vexo makes it", normal, {kMe, Grantees{{kMe}}, kIntegrityMedium}, ""},
      {"an elevated Vexo's, seen from a normal start", normal, {kMe, Grantees{{kMe}}, kIntegrityMedium}, ""},
      {"a normal Vexo's, seen from an elevated start", elevated, {kMe, Grantees{{kMe}}, kIntegrityMedium}, ""},
      {"no label counts as medium", normal, {kMe, Grantees{{kMe}}, std::nullopt}, ""},
      {"made with default security (no owner, no access list)",
       normal,
       {"", std::nullopt, std::nullopt},
       "another program made it (owner unknown)"},
      {"another user's",
       normal,
       {kOther, Grantees{{kOther}}, kIntegrityMedium},
       "another program made it (owner S-1-5-21-1-2-3-1002)"},
      {"this user's, open to everyone",
       normal,
       {kMe, std::nullopt, kIntegrityMedium},
       "another program made it (open to everyone)"},
      {"this user's, open to another too",
       normal,
       {kMe, Grantees{{kMe, kOther}}, kIntegrityMedium},
       "another program made it (open to S-1-5-21-1-2-3-1002)"},
      {"this user's, open to all users",
       normal,
       {kMe, Grantees{{"S-1-1-0"}}, kIntegrityMedium},
       "another program made it (open to S-1-1-0)"},
      {"made by a sandboxed process of this user",
       normal,
       {kMe, Grantees{{kMe}}, kIntegrityLow},
       "a process at low integrity made it"},
      {"made at low, seen from an elevated start",
       elevated,
       {kMe, Grantees{{kMe}}, kIntegrityLow},
       "a process at low integrity made it"},
      {"own token unreadable",
       ProcessFacts{},
       {kMe, Grantees{{kMe}}, kIntegrityMedium},
       "this process's own token could not be read"},
  };
  for (const Case& c : cases) {
    Verdict v = judgeObject(c.own, c.object);
    // The expected verdict is derived from the text, so a row cannot contradict itself. The
    // conversion to std::string is there to look at the characters, as c.why is only a pointer.
    EXPECT_EQ(v.accepted, std::string(c.why).empty()) << c.what;
    EXPECT_EQ(v.why, c.why) << c.what;
  }
}

}  // namespace
}  // namespace platform

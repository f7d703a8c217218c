// The single-instance channel's messages: what one process packs, the other
// unpacks, and what arrives malformed or oversized is refused whole.
#include "platform/handover.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::string_literals;

// Thirty-two lower-case hex digits; the requests refused further down are built from this form
// with one digit missing or with capitals in it.
const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(HandOver, RoundTrips) {
  // The cases sit at the edges of the packed form: no directory and no arguments at all, and an
  // empty first argument, which has to come back as an argument of its own instead of vanishing
  // between two separators.
  const HandOver cases[] = {
      {"C:\\Users\\me", {"--brightness", "60"}},
      {"", {}},
      {"C:\\", {"", "--input", "输入 05"}},
  };
  for (const HandOver& h : cases) {
    base::Result<HandOver> back = unpackHandOver(packHandOver(h));
    ASSERT_TRUE(back) << h.cwd;
    EXPECT_EQ(back->cwd, h.cwd);
    EXPECT_EQ(back->args, h.args);
    base::Result<CommandRequest> request = unpackCommandRequest(packCommandRequest({kToken, h}));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->token, kToken);
    EXPECT_EQ(request->handOver.args, h.args);
  }
  // The s suffix matters: it builds the string from the literal's full length, where a plain
  // literal would end at its first NUL. The body holds NULs in the middle and at the end, and both
  // must survive although NUL also separates the token from the body.
  base::Result<CommandAnswer> answer = unpackCommandAnswer(packCommandAnswer({kToken, "0\0brightness=60\n\0"s}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->token, kToken);
  EXPECT_EQ(answer->body, "0\0brightness=60\n\0"s);
}

TEST(HandOver, RefusesOversizedOrMalformedMessages) {
  std::string manyArgs = "C:\\";
  // The inclusive bound appends kMaxHandOverArgs + 1 arguments, one too many; justEnough below
  // stops one earlier and must pass, which pins the limit from both sides.
  for (size_t i = 0; i <= kMaxHandOverArgs; ++i) manyArgs += "\0a"s;
  const std::string refused[] = {
      manyArgs,
      "C:\\\0"s + std::string(kMaxHandOverPart + 1, 'a'),
      std::string(kMaxHandOverBytes + 1, 'a'),
      "C:\\\0--brightness\n60"s,  // a control character
      "C:\\\0\x1b[2J"s,
      "C:\\\0\xff\xfe"s,  // not UTF-8
  };
  for (const std::string& r : refused) EXPECT_FALSE(unpackHandOver(r)) << r.size();
  std::string justEnough = "C:\\";
  for (size_t i = 0; i < kMaxHandOverArgs; ++i) justEnough += "\0a"s;
  EXPECT_TRUE(unpackHandOver(justEnough));

  // A token alone is not enough: the last entry shows that the parts behind a good one are checked
  // too, here for a control character.
  const std::string badRequests[] = {
      "",
      "C:\\\0--get"s,                                    // no token
      kToken.substr(1) + "\0C:\\\0--get"s,               // too short
      "0123456789ABCDEF0123456789abcdef\0C:\\\0--get"s,  // not lower-case hex
      kToken + "\0C:\\\0--get\0\x01"s,                   // a bad part after a good token
  };
  for (const std::string& r : badRequests) EXPECT_FALSE(unpackCommandRequest(r)) << r.size();
  EXPECT_FALSE(unpackCommandAnswer("0\0\0"s));
  // The body alone just reaches kMaxAnswerBytes; the 32 token digits and the NUL put the whole
  // message 33 bytes over it.
  EXPECT_FALSE(unpackCommandAnswer(kToken + "\0"s + std::string(kMaxAnswerBytes, 'a')));
  // rfind with start 0 can match only at the very beginning, so this asks whether the message
  // starts with the prefix.
  EXPECT_EQ(unpackCommandRequest("x").error().message().rfind("platform: ", 0), 0u);
}

// Who may drive the instance: the same user, at no lower level than the
// instance's own or medium; an elevated instance still hears a normal start.
TEST(HandOver, TrustsOnlyTheSameUserAtTheInstancesLevelOrMedium) {
  // The level a caller needs is the lower of the instance's own and medium: medium for the
  // elevated instance, low for the sandboxed one.
  const ChannelToken elevated{true, kIntegrityHigh};
  const ChannelToken normal{false, kIntegrityMedium};
  const ChannelToken sandboxed{false, kIntegrityLow};
  struct Case {
    const char* what;
    // Empty stands for a token that could not be read, on either side, and means refusal even for
    // the same user.
    std::optional<ChannelToken> instance;
    std::optional<ChannelToken> caller;
    bool sameUser;
    bool trusted;
  };
  const Case cases[] = {
      {"elevated, untrusted caller", elevated, ChannelToken{false, kIntegrityUntrusted}, true, false},
      {"elevated, low caller", elevated, ChannelToken{false, kIntegrityLow}, true, false},
      {"elevated, just under medium", elevated, ChannelToken{false, kIntegrityMedium - 1}, true, false},
      {"elevated, medium caller", elevated, ChannelToken{false, kIntegrityMedium}, true, true},
      {"elevated, medium-plus caller", elevated, ChannelToken{false, kIntegrityMedium + 0x100}, true, true},
      {"elevated, high caller", elevated, ChannelToken{true, kIntegrityHigh}, true, true},
      {"elevated, system caller", elevated, ChannelToken{true, kIntegritySystem}, true, true},
      {"elevated, another user at high", elevated, ChannelToken{true, kIntegrityHigh}, false, false},
      {"elevated, unreadable caller", elevated, std::nullopt, true, false},
      {"normal, untrusted caller", normal, ChannelToken{false, kIntegrityUntrusted}, true, false},
      {"normal, low caller", normal, ChannelToken{false, kIntegrityLow}, true, false},
      {"normal, medium caller", normal, ChannelToken{false, kIntegrityMedium}, true, true},
      {"normal, high caller", normal, ChannelToken{true, kIntegrityHigh}, true, true},
      {"normal, system caller", normal, ChannelToken{true, kIntegritySystem}, true, true},
      {"normal, another user at medium", normal, ChannelToken{false, kIntegrityMedium}, false, false},
      {"normal, unreadable caller", normal, std::nullopt, true, false},
      {"sandboxed, low caller", sandboxed, ChannelToken{false, kIntegrityLow}, true, true},
      {"sandboxed, untrusted caller", sandboxed, ChannelToken{false, kIntegrityUntrusted}, true, false},
      {"unreadable instance, medium caller", std::nullopt, ChannelToken{false, kIntegrityMedium}, true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(trustsCaller(c.instance, c.caller, c.sameUser), c.trusted) << c.what;

  EXPECT_TRUE(letsLowerLevelsIn(elevated));
  EXPECT_FALSE(letsLowerLevelsIn(normal));
  EXPECT_FALSE(letsLowerLevelsIn(sandboxed));
}

}  // namespace
}  // namespace platform

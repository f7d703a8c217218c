// The single-instance channel's messages: what one process packs, the other
// unpacks, and what arrives malformed or oversized is refused whole.
#include "platform/handover.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::string_literals;

// Exactly 32 lower-case hex digits, the shape a request's token must have. The bad requests below
// break it one way at a time, by cutting it to 31 characters or by putting capitals in.
const std::string kToken = "0123456789abcdef0123456789abcdef";

TEST(HandOver, RoundTrips) {
  // The cases turn on what is empty: no directory and no arguments at all, then a first argument
  // that is itself empty and must come back as an argument instead of vanishing.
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
  // The s suffix keeps the NULs. As a plain literal the body would end after its first character,
  // and the test would no longer show that an answer's body may hold them.
  base::Result<CommandAnswer> answer = unpackCommandAnswer(packCommandAnswer({kToken, "0\0brightness=60\n\0"s}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->token, kToken);
  EXPECT_EQ(answer->body, "0\0brightness=60\n\0"s);
}

TEST(HandOver, RefusesOversizedOrMalformedMessages) {
  std::string manyArgs = "C:\\";
  // With <= this adds one argument more than kMaxHandOverArgs. The loop for justEnough uses < and
  // stops at the limit itself, which must still be accepted.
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

  const std::string badRequests[] = {
      "",
      "C:\\\0--get"s,                                    // no token
      kToken.substr(1) + "\0C:\\\0--get"s,               // too short
      "0123456789ABCDEF0123456789abcdef\0C:\\\0--get"s,  // not lower-case hex
      kToken + "\0C:\\\0--get\0\x01"s,                   // a bad part after a good token
  };
  for (const std::string& r : badRequests) EXPECT_FALSE(unpackCommandRequest(r)) << r.size();
  EXPECT_FALSE(unpackCommandAnswer("0\0\0"s));
  // The body alone fills kMaxAnswerBytes; the 32 characters of token and the NUL take the message
  // 33 bytes past it.
  EXPECT_FALSE(unpackCommandAnswer(kToken + "\0"s + std::string(kMaxAnswerBytes, 'a')));
  // rfind with position 0 can match only at the start, so this checks the error's prefix.
  EXPECT_EQ(unpackCommandRequest("x").error().message().rfind("platform: ", 0), 0u);
}

}  // namespace
}  // namespace platform

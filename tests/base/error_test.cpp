#include "base/error.h"

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/strings.h"

namespace base {
namespace {

const Error errSentinel = Error::Sentinel("pkg: sentinel");

TEST(Error, SuccessIsEmptyAndPrintsNil) {
  Error ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(ok.message(), "<nil>");
  EXPECT_TRUE(ok.Is(Error()));
  EXPECT_FALSE(ok.Is(errSentinel));
}

TEST(Error, SentinelsMatchByIdentityNotText) {
  Error same_text = Error::New("pkg: sentinel");
  EXPECT_TRUE(errSentinel.Is(errSentinel));
  EXPECT_FALSE(same_text.Is(errSentinel));
  EXPECT_FALSE(errSentinel.Is(Error()));
  Error copy = errSentinel;
  EXPECT_TRUE(copy.Is(errSentinel));
}

TEST(Error, WrappedErrorsStillMatchTheirSentinel) {
  Error once = Error::Prefix("op: ", errSentinel);
  Error twice = Error::Wrap(once, "outer failure");
  EXPECT_EQ(once.message(), "op: pkg: sentinel");
  EXPECT_EQ(twice.message(), "outer failure");
  EXPECT_TRUE(twice.Is(errSentinel));
  EXPECT_TRUE(twice.Is(once));
  EXPECT_FALSE(once.Is(twice));
  EXPECT_TRUE(twice.Unwrap().Unwrap().Is(errSentinel));
}

Result<int> Half(int v) {
  if (v % 2) return Errorf("odd: %d", v);
  return v / 2;
}

Result<int> Quarter(int v) {
  int h = TRY(Half(v));
  return TRY(Half(h));
}

Error Check(int v) {
  TRY_ERR(Quarter(v).error());
  return {};
}

TEST(Result, TryReturnsTheFirstError) {
  EXPECT_EQ(*Quarter(8), 2);
  EXPECT_EQ(Quarter(6).error().message(), "odd: 3");
  EXPECT_EQ(Quarter(5).error().message(), "odd: 5");
  EXPECT_FALSE(Check(4));
  EXPECT_EQ(Check(2).message(), "odd: 1");
  EXPECT_EQ(Quarter(3).value_or(-1), -1);
}

}  // namespace
}  // namespace base

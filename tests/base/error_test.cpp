/*
 * Checks error values and the results that carry them. An error is either empty, meaning success,
 * or holds a text and possibly a wrapped cause, and matching with is walks the causes by identity.
 * Small helper functions chain results through the TRY macros to show that the first failure
 * leaves the whole chain.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/result.h"
#include "base/strings.h"

namespace base {
namespace {

const Error kErrSentinel = Error::sentinel("pkg: sentinel");

TEST(Error, SuccessIsEmptyAndHasNoText) {
  Error ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok.failed());
  EXPECT_EQ(ok.message(), "");
  EXPECT_TRUE(ok.is(Error()));
  EXPECT_FALSE(ok.is(kErrSentinel));
}

TEST(Error, AnErrorHasFailedAndKeepsItsText) {
  Error err = Error::make("pkg: broke");
  EXPECT_TRUE(err.failed());
  EXPECT_FALSE(err.ok());
  EXPECT_EQ(err.message(), "pkg: broke");
}

// Equal text is not enough to match, but a copy shares the identity of its source.
TEST(Error, SentinelsMatchByIdentityNotText) {
  Error sameText = Error::make("pkg: sentinel");
  EXPECT_TRUE(kErrSentinel.is(kErrSentinel));
  EXPECT_FALSE(sameText.is(kErrSentinel));
  EXPECT_FALSE(kErrSentinel.is(Error()));
  Error copy = kErrSentinel;
  EXPECT_TRUE(copy.is(kErrSentinel));
}

TEST(Error, WrappedErrorsStillMatchTheirSentinel) {
  Error once = Error::prefix("op: ", kErrSentinel);
  Error twice = Error::wrap(once, "outer failure");
  EXPECT_EQ(once.message(), "op: pkg: sentinel");
  EXPECT_EQ(twice.message(), "outer failure");
  EXPECT_TRUE(twice.is(kErrSentinel));
  EXPECT_TRUE(twice.is(once));
  // Matching runs from the outer error inwards, so the inner one does not match its wrapper.
  EXPECT_FALSE(once.is(twice));
  EXPECT_TRUE(twice.unwrap().unwrap().is(kErrSentinel));
}

Result<int> half(int v) {
  if (v % 2) return errorf("odd: %d", v);
  return v / 2;
}

// For 6, the first half gives 3 and the second fails with "odd: 3"; for 5 the first half already
// fails.
Result<int> quarter(int v) {
  int h = TRY(half(v));
  return TRY(half(h));
}

// TRY_ERR returns only on a failed error, so falling through reports success.
Error check(int v) {
  TRY_ERR(quarter(v).error());
  return {};
}

TEST(Result, TruthMeansAValue) {
  Result<int> value = half(4), error = half(3);
  EXPECT_TRUE(value);
  EXPECT_TRUE(value.ok());
  EXPECT_FALSE(value.failed());
  EXPECT_TRUE(value.error().ok());
  EXPECT_FALSE(error);
  EXPECT_FALSE(error.ok());
  EXPECT_TRUE(error.failed());
  EXPECT_EQ(error.error().message(), "odd: 3");
}

TEST(Result, TryReturnsTheFirstError) {
  EXPECT_EQ(*quarter(8), 2);
  EXPECT_EQ(quarter(6).error().message(), "odd: 3");
  EXPECT_EQ(quarter(5).error().message(), "odd: 5");
  EXPECT_TRUE(check(4).ok());
  EXPECT_EQ(check(2).message(), "odd: 1");
  EXPECT_EQ(quarter(3).value_or(-1), -1);
}

}  // namespace
}  // namespace base

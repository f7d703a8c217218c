/*
 * Feeds sequences of power events to a fresh filter and counts how often it reports a resume,
 * because one wake-up can arrive as two resume events but must count once.
 */
#include "platform/resume_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

using E = PowerEvent;

TEST(ResumeFilter, OneRunPerResume) {
  struct Case {
    const char* what;
    std::vector<PowerEvent> events;
    int runs;
  };
  // A suspend, or a completed pair of automatic and resume-suspend, opens the way for the next
  // run; an automatic repeated straight after another does not. So automatic, resume-suspend,
  // automatic counts 2 even without a suspend.
  const Case cases[] = {
      {"automatic then resume-suspend", {E::kSuspend, E::kResumeAutomatic, E::kResumeSuspend}, 1},
      {"automatic alone (nobody at the keyboard)", {E::kSuspend, E::kResumeAutomatic}, 1},
      {"resume-suspend alone", {E::kSuspend, E::kResumeSuspend}, 1},
      {"two sleeps", {E::kSuspend, E::kResumeAutomatic, E::kResumeSuspend, E::kSuspend, E::kResumeAutomatic}, 2},
      {"two sleeps without the user", {E::kSuspend, E::kResumeAutomatic, E::kSuspend, E::kResumeAutomatic}, 2},
      {"a repeated automatic", {E::kSuspend, E::kResumeAutomatic, E::kResumeAutomatic}, 1},
      {"automatic, resume-suspend, then a resume whose suspend was missed",
       {E::kResumeAutomatic, E::kResumeSuspend, E::kResumeAutomatic},
       2},
      {"other power events", {E::kOther, E::kSuspend, E::kOther}, 0},
  };
  for (const Case& c : cases) {
    ResumeFilter filter;
    int runs = 0;
    for (PowerEvent e : c.events) runs += filter.resumes(e) ? 1 : 0;
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

}  // namespace
}  // namespace platform

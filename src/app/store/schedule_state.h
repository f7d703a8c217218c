// The automatic switching's part of the store: when the day and the night
// begin, as the panel edits them; the settings hold them as text until
// autoChanged writes them back. Its operations are the store's
// (schedule.cpp).
#pragma once

#include "schedule/schedule.h"

namespace app {

struct ScheduleStarts {
  schedule::ClockTime dayStart;
  schedule::ClockTime nightStart;
};

}  // namespace app

// The screen time's part of the store: the tracker that samples it and the
// last week it holds, as the activity tab shows it. Its operation is the
// store's (usage.cpp).
#pragma once

#include <vector>

#include "usage/usage.h"

namespace app {

struct ScreenTime {
  ::usage::Tracker tracker;
  std::vector<::usage::Day> usage;  // the last seven days, refreshed on every sample
};

}  // namespace app

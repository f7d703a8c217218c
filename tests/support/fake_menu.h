// A MenuPresenter for tests: records what was shown and answers with a
// prepared choice.
#pragma once

#include <vector>

#include "ui/toolkit/menu.h"

namespace fake {

class MenuPresenter : public toolkit::MenuPresenter {
 public:
  int choice = -1;  // what the "user" picks; -1 dismisses
  int shown = 0;
  std::vector<toolkit::MenuItem> items;
  toolkit::Rect anchor;

  int present(std::span<const toolkit::MenuItem> menu, toolkit::Rect at) override {
    shown++;
    items.assign(menu.begin(), menu.end());
    anchor = at;
    return choice;
  }
};

}  // namespace fake

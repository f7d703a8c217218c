// Drop-down menus. An element's menu is described by a function that adds
// items; the toolkit calls it when the element is clicked (to collect the
// items) and again in the build after the user chose one (to run that item's
// action with the captures of that build). The host presents the collected
// items through a MenuPresenter: native pop-up menus on Windows, a fake in tests.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ui/toolkit/geometry.h"

namespace toolkit {

struct MenuItem {
  enum class Kind : uint8_t { kItem, kCheck, kSeparator };
  Kind kind = Kind::kItem;
  std::string label;
  bool checked = false;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

class MenuPresenter {
 public:
  virtual ~MenuPresenter() = default;
  // Shows `items` below `anchor` (window coordinates) and returns the index of
  // the chosen item, or -1 when the menu was dismissed. May block.
  virtual int present(std::span<const MenuItem> items, Rect anchor) = 0;
};

class MenuBuilder {
 public:
  void item(std::string label, const std::function<void()>& action) {
    add({MenuItem::Kind::kItem, std::move(label)}, action);
  }
  void check(std::string label, bool checked, const std::function<void()>& action) {
    add({MenuItem::Kind::kCheck, std::move(label), checked}, action);
  }
  void separator() { add({MenuItem::Kind::kSeparator}, nullptr); }

 private:
  friend class Context;
  void add(MenuItem item, const std::function<void()>& action);
  std::vector<MenuItem>* collect_ = nullptr;  // collecting: items go here
  int choose_ = -1;                           // choosing: run the action of this index
  std::string chosenLabel_;                   // ... if its label still matches
  int next_ = 0;
};

using MenuFn = std::function<void(MenuBuilder&)>;

}  // namespace toolkit

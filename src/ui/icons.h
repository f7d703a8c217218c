// The panel's line icons: 24 × 24 outlines stroked two units wide with round
// caps and joins, in the colour of the element that shows them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "ui/toolkit/context.h"
#include "ui/toolkit/svg.h"

namespace ui {

// Side of the square view box every icon is drawn on.
inline constexpr float kIconGrid = 24;

struct IconSource {
  std::string_view name;
  std::string_view fragment;  // shape elements, without the root element
};

// The drawings, in table order.
std::span<const IconSource> iconSources();

// `fragment` wrapped in the shared root element: view box 0 0 24 24, no fill,
// currentColor stroke of width 2, round caps and joins.
std::string iconDocument(std::string_view fragment);

class IconTable {
 public:
  struct Entry {
    std::string name;
    toolkit::SvgImage picture;
  };

  // Parses every source; the error names the first icon that fails.
  static base::Result<IconTable> build(std::span<const IconSource> sources);

  // The picture of `name`, or null when there is no such icon.
  const toolkit::SvgImage* find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// The table of iconSources(), parsed on first use (call it once at start).
// The drawings are constant, so a failure is a programming error: it is
// reported on standard error and the process stops.
const IconTable& icons();

// A new icon element showing the picture of `name`: a square of the
// element's font size stroked in its text colour. An unknown name gives an
// element of the same size that draws nothing.
toolkit::El icon(toolkit::Context& ctx, std::string_view name);

}  // namespace ui

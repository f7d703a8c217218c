#include "ui/icons.h"

#include <cstdio>
#include <cstdlib>

#include "base/strings.h"

namespace ui {

using toolkit::Context;
using toolkit::El;
using toolkit::parseSvg;
using toolkit::Path;
using toolkit::SvgImage;
namespace {

// Drawn on the 24-unit grid, kept one unit clear of the edges so that the
// two-unit stroke stays inside the box.
constexpr IconSource kIcons[] = {
    {"display",  // a rounded landscape screen on a short neck and foot
     R"(<rect x="3" y="4" width="18" height="12" rx="2"/><path d="M12 16v4M8 20h8"/>)"},
    {"sliders",  // three lines, each broken by a tick at a different place
     R"(<path d="M4 6h7m6 0h3M14 3v6"/><path d="M4 12h1m6 0h9M8 9v6"/><path d="M4 18h9m6 0h1M16 15v6"/>)"},
    {"aspect",  // a landscape and a portrait frame laid over each other
     R"(<rect x="2" y="8" width="15" height="11" rx="2"/><rect x="10" y="3" width="11" height="15" rx="2"/>)"},
    {"chart",  // two axes and three bars
     R"(<path d="M4 3v17h17"/><path d="M8.5 16v-5M13 16V6M17.5 16V9"/>)"},
    {"sun",  // a small disc with eight rays
     R"(<circle cx="12" cy="12" r="4"/>)"
     R"(<path d="M12 3v2M12 19v2M3 12h2M19 12h2)"
     R"(M5.64 5.64 7.05 7.05M16.95 16.95 18.36 18.36M5.64 18.36 7.05 16.95M16.95 7.05 18.36 5.64"/>)"},
    {"book",  // an open book from the front: two pages bent at the spine
     R"(<path d="M12 7C10 5.6 6.8 5 3 5.5v13c3.8-.5 7 .1 9 1.5 2-1.4 5.2-2 9-1.5v-13C17.2 5 14 5.6 12 7z"/>)"
     R"(<path d="M12 7v13"/>)"},
    {"film",  // a frame with two rails and perforation marks
     R"(<rect x="3" y="3" width="18" height="18" rx="2"/><path d="M7.5 3v18M16.5 3v18"/>)"
     R"(<path d="M3 8h4.5M3 12h4.5M3 16h4.5M16.5 8H21M16.5 12H21M16.5 16H21"/>)"},
    {"moon",  // a crescent with a small plus-shaped star
     R"(<path d="M20 14.5A8 8 0 1 1 9.5 4 8 8 0 0 0 20 14.5z"/><path d="M18 3v4m-2-2h4"/>)"},
    {"ellipsis",  // three dots stacked vertically
     R"(<circle cx="12" cy="5" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="12" cy="19" r="1"/>)"},
    {"volume",  // a loudspeaker and two sound arcs
     R"(<path d="M4 9h3l5-4v14l-5-4H4z"/><path d="M16 9a4.2 4.2 0 0 1 0 6M18.5 6.5a8 8 0 0 1 0 11"/>)"},
    {"plug",  // a power plug: two prongs, a rounded body and the cord
     R"(<path d="M9 2v5m6-5v5"/><path d="M6 7h12v4a6 6 0 0 1-12 0z"/><path d="M12 17v5"/>)"},
    {"gauge",  // a half-circle dial with a needle
     R"(<path d="M3 17a9 9 0 0 1 18 0z"/><path d="M12 17l4-5.5"/>)"},
    {"clock",  // a face with two hands
     R"(<circle cx="12" cy="12" r="9"/><polyline points="12 7 12 12 15.5 14"/>)"},
    {"calendar",  // a sheet with two binder rings and a header line
     R"(<rect x="3" y="5" width="18" height="16" rx="2"/><path d="M8 3v4M16 3v4M3 10h18"/>)"},
    {"keyboard",  // two rows of key dots and a space bar
     R"(<rect x="2" y="5" width="20" height="14" rx="2"/>)"
     // Dots are strokes a hundredth long: round caps make them discs.
     R"(<path d="M6 9h.01M9 9h.01M12 9h.01M15 9h.01M18 9h.01)"
     R"(M6 12.5h.01M9 12.5h.01M12 12.5h.01M15 12.5h.01M18 12.5h.01"/>)"
     R"(<path d="M8 16h8"/>)"},
    {"thermometer",  // a tube on a bulb, with a scale beside it
     R"(<path d="M10 13.5V5a2 2 0 0 1 4 0v8.5a4 4 0 1 1-4 0z"/><path d="M17 5h2M17 8h2M17 11h2"/>)"},
    {"minus",  //
     R"(<line x1="5" y1="12" x2="19" y2="12"/>)"},
    {"plus",  //
     R"(<path d="M12 5v14M5 12h14"/>)"},
    {"check",  //
     R"(<path d="M5 12.5l4.5 4.5L19 7"/>)"},
    {"contrast",  // a circle with a half circle inside its right half
     R"(<circle cx="12" cy="12" r="9"/><path d="M12 7a5 5 0 0 1 0 10z"/>)"},
    {"zoom",  // a magnifying glass with a plus in the lens
     R"(<circle cx="10.5" cy="10.5" r="7"/><path d="M15.5 15.5 21 21M10.5 7.5v6M7.5 10.5h6"/>)"},
    {"layers",  // two overlapping rounded squares, the front one whole
     R"(<path d="M15 9V5a2 2 0 0 0-2-2H5a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h4"/>)"
     R"(<rect x="9" y="9" width="12" height="12" rx="2"/>)"},
};

}  // namespace

std::span<const IconSource> iconSources() { return kIcons; }

std::string iconDocument(std::string_view fragment) {
  std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
                     R"(stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
  text += fragment;
  text += "</svg>";
  return text;
}

base::Result<IconTable> IconTable::build(std::span<const IconSource> sources) {
  IconTable table;
  table.entries_.reserve(sources.size());
  for (const IconSource& source : sources) {
    auto picture = parseSvg(iconDocument(source.fragment));
    if (!picture) {
      return base::Error::prefix(base::sprintf("icons: \"%.*s\": ", int(source.name.size()), source.name.data()),
                                 picture.error());
    }
    table.entries_.push_back({std::string(source.name), std::move(*picture)});
  }
  return table;
}

const SvgImage* IconTable::find(std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.name == name) return &entry.picture;
  }
  return nullptr;
}

const IconTable& icons() {
  static const IconTable kTable = [] {
    auto built = IconTable::build(iconSources());
    if (!built) {
      std::fprintf(stderr, "%s\n", built.error().message().c_str());
      std::abort();
    }
    return std::move(*built);
  }();
  return kTable;
}

El icon(Context& ctx, std::string_view name) {
  static const Path kNone;
  const SvgImage* picture = icons().find(name);
  return ctx.icon(picture ? picture->path : kNone, picture ? picture->stroke.width : 2);
}

}  // namespace ui

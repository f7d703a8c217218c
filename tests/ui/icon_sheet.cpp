// Writes every icon into one SVG page: for each, the drawing as written and
// as parsed (at 4×), then the parsed outline at 24 and 16 pixels. Convert it
// with `rsvg-convert -o icons.png icons.svg` to look at it.
//
// Usage: icon_sheet [output.svg]   (standard output without an argument)

#include <cstdio>
#include <string>

#include "base/strings.h"
#include "ui/icons.h"
#include "ui/palette.h"

namespace {

std::string pathData(const toolkit::Path& path) {
  std::string d;
  for (const toolkit::PathCommand& c : path.commands()) {
    switch (c.kind) {
      case toolkit::PathCommand::Kind::kMoveTo: d += base::sprintf("M%g %g", c.p[0].x, c.p[0].y); break;
      case toolkit::PathCommand::Kind::kLineTo: d += base::sprintf("L%g %g", c.p[0].x, c.p[0].y); break;
      case toolkit::PathCommand::Kind::kCubicTo:
        d += base::sprintf("C%g %g %g %g %g %g", c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y);
        break;
      case toolkit::PathCommand::Kind::kClose: d += "Z"; break;
    }
  }
  return d;
}

std::string colour(toolkit::Color c) { return base::sprintf("#%02x%02x%02x", c.r, c.g, c.b); }

// One icon at `size` pixels with its top-left corner at (x, y).
std::string place(const std::string& body, double x, double y, double size) {
  return base::sprintf(
      "<g transform=\"translate(%g %g) scale(%g)\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
      "stroke-linecap=\"round\" stroke-linejoin=\"round\">%s</g>\n",
      x, y, size / 24, body.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  constexpr double kCellWidth = 300, kCellHeight = 130, kBig = 96;
  constexpr int kColumns = 4;
  const auto sources = ui::iconSources();
  const int rows = int((sources.size() + kColumns - 1) / kColumns);

  std::string svg = base::sprintf(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%g\" height=\"%g\" color=\"%s\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n"
      "<rect width=\"100%%\" height=\"100%%\" fill=\"%s\"/>\n",
      kCellWidth * kColumns, kCellHeight * rows, colour(ui::kTextColor).c_str(), colour(ui::kBackdropBottom).c_str());
  for (size_t i = 0; i < sources.size(); ++i) {
    const double x = kCellWidth * double(i % kColumns) + 8, y = kCellHeight * double(i / kColumns) + 8;
    const toolkit::SvgImage* icon = ui::icons().find(sources[i].name);
    const std::string parsed = "<path d=\"" + pathData(icon->path) + "\"/>";
    // The 24-unit box, to see how each drawing sits in it.
    for (double left : {x, x + kBig + 8}) {
      svg += base::sprintf("<rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" fill=\"none\" stroke=\"#ffffff22\"/>\n",
                           left, y, kBig, kBig);
    }
    svg += place(std::string(sources[i].fragment), x, y, kBig);
    svg += place(parsed, x + kBig + 8, y, kBig);
    svg += place(parsed, x + 2 * kBig + 24, y + 8, 24);
    svg += place(parsed, x + 2 * kBig + 56, y + 12, 16);
    svg += base::sprintf("<text x=\"%g\" y=\"%g\" fill=\"%s\">%.*s</text>\n", x, y + kBig + 16,
                         colour(ui::kMutedColor).c_str(), int(sources[i].name.size()), sources[i].name.data());
  }
  svg += "</svg>\n";

  FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fputs(svg.c_str(), out);
  return out == stdout || std::fclose(out) == 0 ? 0 : 1;
}

/*
 * Tests the parser that turns SVG path data and small icon documents into outlines made of moves,
 * lines, cubics and closes. Results are written as short text with absolute coordinates rounded to
 * 1/1000, so one string comparison covers a whole outline. The first half feeds bare path data to
 * parsePathData(), with arcs also checked by their extent; the second half feeds whole documents
 * to parseSvg() and checks shapes, root attributes and the message for each kind of rejected
 * input. Cases sit in tables, and each failure names its case or input.
 */
#include "ui/toolkit/svg.h"

#include <gtest/gtest.h>

#include <string>

#include "path_text.h"

namespace toolkit {
namespace {

// Gives the outline as text, or the error message with a prefix, so that an unexpected parse
// failure shows up in the string comparison instead of reading a missing path.
std::string parsed(std::string_view d) {
  auto path = parsePathData(d);
  if (!path) return "error: " + path.error().message();
  return pathText(*path);
}

// Relative commands, shorthands and quadratics all come out as absolute M, L, C and Z. A
// quadratic's control points move two thirds of the way to its single one: from 0,0 over 3,3 to
// 6,0 gives 2,2 and 4,2. S and T mirror the last control point only after a curve of their own
// family; otherwise they use the current point. Drawing on after Z adds an explicit M at the
// subpath start, unless a move follows.
TEST(PathData, EveryCommandAbsoluteAndRelative) {
  struct Case {
    const char* name;
    const char* d;
    // Absolute coordinates, even where the input is relative.
    const char* want;
  } cases[] = {
      {"empty", "", ""},
      {"move and line", "M1 2L3 4", "M1,2 L3,4"},
      {"relative move and line", "m1 2l3 4", "M1,2 L4,6"},
      {"pairs after M are lines", "M1 2 3 4 5 6", "M1,2 L3,4 L5,6"},
      {"pairs after m are relative lines", "m1 2 3 4 1 1", "M1,2 L4,6 L5,7"},
      {"repeated L", "M0 0L1 1 2 0", "M0,0 L1,1 L2,0"},
      {"H and V", "M1 2H5V7", "M1,2 L5,2 L5,7"},
      {"h and v repeated", "M1 2h1 1v2 -1", "M1,2 L2,2 L3,2 L3,4 L3,3"},
      {"C", "M0 0C1 2 3 4 5 6", "M0,0 C1,2 3,4 5,6"},
      {"c repeated, each relative to its own start", "M1 1c1 0 2 0 2 1 1 0 1 1 0 1", "M1,1 C2,1 3,1 3,2 C4,2 4,3 3,3"},
      {"S mirrors the previous C", "M0 0C1 1 2 1 3 0S5 -1 6 0", "M0,0 C1,1 2,1 3,0 C4,-1 5,-1 6,0"},
      {"s relative", "M0 0c1 1 2 1 3 0s2 -1 3 0", "M0,0 C1,1 2,1 3,0 C4,-1 5,-1 6,0"},
      {"S after a line starts at the current point", "M1 1L2 2S3 3 4 4", "M1,1 L2,2 C2,2 3,3 4,4"},
      {"S after Q does not mirror", "M0 0Q3 3 6 0S9 3 12 0", "M0,0 C2,2 4,2 6,0 C6,0 9,3 12,0"},
      {"Q as a cubic", "M0 0Q3 3 6 0", "M0,0 C2,2 4,2 6,0"},
      {"q relative", "M1 1q3 3 6 0", "M1,1 C3,3 5,3 7,1"},
      {"T mirrors the previous Q", "M0 0Q3 3 6 0T12 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0"},
      {"t relative, repeated", "M0 0q3 3 6 0t6 0 6 0", "M0,0 C2,2 4,2 6,0 C8,-2 10,-2 12,0 C14,2 16,2 18,0"},
      {"T after a line starts at the current point", "M0 0L3 0T6 0", "M0,0 L3,0 C3,0 4,0 6,0"},
      {"Z then a line restarts at the subpath start", "M1 1L5 1Z L1 5", "M1,1 L5,1 Z M1,1 L1,5"},
      {"z then relative is from the subpath start", "M1 1l4 0zl0 4", "M1,1 L5,1 Z M1,1 L1,5"},
      {"z then m", "M1 1h2zm1 1h1", "M1,1 L3,1 Z M2,2 L3,2"},
      {"second subpath", "M1 1L3 3m1 1l1 0", "M1,1 L3,3 M4,4 L5,4"},
      {"number forms", "M.5-.5L1e1,2E-1l-.5.5", "M0.5,-0.5 L10,0.2 L9.5,0.7"},
      {"a second point ends a number", "M1.5.5", "M1.5,0.5"},
      {"signs and exponents", "M+1-2L-1e+1 3e0", "M1,-2 L-10,3"},
      {"whitespace and commas", " \tM 1 , 2\nL3,4 ", "M1,2 L3,4"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.d), c.want) << c.name << ": " << c.d;
}

// A quarter turn becomes one cubic whose control points lie about 0.5523 radii along the tangents,
// hence 5.523 for radius 10. A half circle takes two of them. Flags are single digits, so in 0110
// the parser reads flag 0, flag 1 and then the number 10.
TEST(PathData, ArcsBecomeCubicsEndingExactlyOnTheEndPoint) {
  struct Case {
    const char* name;
    const char* d;
    const char* want;
  } cases[] = {
      {"quarter circle", "M10 0A10 10 0 0 1 0 10", "M10,0 C10,5.523 5.523,10 0,10"},
      {"relative half circle, sweep 0 bulges down", "M1 1a2 2 0 0 0 4 0",
       "M1,1 C1,2.105 1.895,3 3,3 C4.105,3 5,2.105 5,1"},
      {"flags need no separators", "M0 0a5 5 0 0110 0", "M0,0 C0,-2.761 2.239,-5 5,-5 C7.761,-5 10,-2.761 10,0"},
      {"a zero radius is a line", "M0 0A0 5 0 0 1 10 0", "M0,0 L10,0"},
      {"an arc to the current point is left out", "M3 3A5 5 0 0 1 3 3", "M3,3"},
      {"repeated arcs", "M0 0A1 1 0 0 1 2 0 1 1 0 0 1 4 0",
       "M0,0 C0,-0.552 0.448,-1 1,-1 C1.552,-1 2,-0.552 2,0 C2,-0.552 2.448,-1 3,-1 C3.552,-1 4,-0.552 4,0"},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.d), c.want) << c.name << ": " << c.d;
}

TEST(PathData, ArcFlagsPickTheSideAndTheLongWay) {
  // From (0,0) to (10,0) on a circle of radius 10: the short way bulges
  // 10 - sqrt(75) = 1.34 from the chord, the long way 10 + sqrt(75) = 18.66.
  // Sweep 1 runs clockwise on screen, over the top for the short way.
  struct Case {
    const char* d;
    // The smallest y of the outline. Since y grows downwards, an arc over the top gives a negative
    // value.
    float top;
    // The largest y. The chord lies on y 0, so an arc on one side of it leaves the other extent at
    // 0.
    float bottom;
  } cases[] = {
      {"M0 0A10 10 0 0 1 10 0", -1.340f, 0},
      {"M0 0A10 10 0 0 0 10 0", 0, 1.340f},
      {"M0 0A10 10 0 1 1 10 0", -18.660f, 0},
      {"M0 0A10 10 0 1 0 10 0", 0, 18.660f},
      // Radii too small to span the end points grow to a half circle.
      {"M0 0A1 1 0 0 1 10 0", -5, 0},
      {"M0 0A1 3 0 1 0 10 0", 0, 15},
  };
  // In the last two rows the radii are scaled up by one common factor until the ellipse spans the
  // 10 units: 1 and 1 become 5 and 5, while 1 and 3 become 5 and 15.
  for (const Case& c : cases) {
    auto path = parsePathData(c.d);
    ASSERT_TRUE(path) << c.d << ": " << path.error().message();
    Bounds b = pathBounds(*path);
    // The bounds come from sampled points, so they can fall slightly short of the true extreme.
    EXPECT_NEAR(b.top, c.top, 0.01) << c.d;
    EXPECT_NEAR(b.bottom, c.bottom, 0.01) << c.d;
    // Compared exactly, unlike the extent: the last cubic has to end on the given point without
    // rounding error, or whatever is drawn next would start beside it.
    EXPECT_EQ(path->commands().back().p[2], (Point{10, 0})) << c.d;
  }
}

// Radii 6 and 3 turned by 90 degrees describe the same ellipse as 3 and 6 unturned, so both inputs
// should give the same cubics.
TEST(PathData, RotatingAnEllipseAQuarterTurnSwapsItsRadii) {
  auto rotated = parsePathData("M0 0A6 3 90 0 1 4 4");
  auto swapped = parsePathData("M0 0A3 6 0 0 1 4 4");
  ASSERT_TRUE(rotated && swapped);
  // Equal counts are required before the loop indexes both lists with one counter.
  ASSERT_EQ(rotated->commands().size(), swapped->commands().size());
  for (size_t i = 0; i < rotated->commands().size(); ++i) {
    // Compares all three point slots of every command, including the ones a move leaves unused.
    // The tolerance absorbs rounding from the rotation.
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(rotated->commands()[i].p[k].x, swapped->commands()[i].p[k].x, 1e-4) << i;
      EXPECT_NEAR(rotated->commands()[i].p[k].y, swapped->commands()[i].p[k].y, 1e-4) << i;
    }
  }
}

// Offsets count from 0 within the path data. Where the data ends too early the offset equals its
// length, as with M1 and 2. A number out of range is reported at its first character, and 1e10 is
// refused although a float could hold it. An e without digits is not part of the number, so it is
// then reported as an unexpected character.
TEST(PathData, MalformedDataIsRejectedWithTheReason) {
  struct Case {
    const char* d;
    // The full message is compared, so rewording an error in the parser means changing it here
    // too.
    const char* error;
  } cases[] = {
      {"L1 2", "svg: path data must begin with M or m, not 'L'"},
      {"1 2", "svg: path data must begin with M or m, not '1'"},
      {"M1", "svg: path data: expected a number at offset 2"},
      {"M1 2L", "svg: path data: expected a number at offset 5"},
      {"M1 2L3", "svg: path data: expected a number at offset 6"},
      {"M1 2C1 2 3 4 5", "svg: path data: expected a number at offset 14"},
      {"M1 2X3 4", "svg: path data: unexpected 'X' at offset 4"},
      {"M1 2Z3", "svg: path data: unexpected '3' at offset 5"},
      {"M1 2,,3 4", "svg: path data: unexpected ',' at offset 5"},
      {"M--1 2", "svg: path data: expected a number at offset 1"},
      {"M1 2A1 1 0 2 0 3 3", "svg: path data: expected a flag (0 or 1) at offset 11"},
      {"M1 2A1 1 0 1", "svg: path data: expected a flag (0 or 1) at offset 12"},
      {"M1e999 0", "svg: path data: number out of range at offset 1"},
      {"M1e10 0", "svg: path data: number out of range at offset 1"},
      {"M1 2e", "svg: path data: unexpected 'e' at offset 4"},
  };
  for (const Case& c : cases) {
    auto path = parsePathData(c.d);
    // Stops here if the data was accepted, since error() has a meaning only after a failure.
    ASSERT_FALSE(path) << c.d;
    EXPECT_EQ(path.error().message(), c.error) << c.d;
  }
}

// This tag is 94 characters long, and some expected errors below contain offsets into the whole
// document. Changing its length shifts them: text right after it is reported at 94, and a path's d
// value starts at 94 + 9 = 103.
constexpr const char* kRoot =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor">)";

// Wraps the body in the shared root, so that a case spells out only the shapes it is about.
std::string document(std::string_view body) { return std::string(kRoot) + std::string(body) + "</svg>"; }

// Circles and ellipses start at their rightmost point and run in four cubics through the bottom;
// with radius 2 the control points are 2 * 0.5523 = 1.105 away. A rectangle with only rx uses it
// for ry too. Radii are cut to half the sides, so 5 and 5 on a 4 x 2 rectangle become 2 and 1 and
// no straight edges remain. Left-out coordinates count as 0, and shapes of no size add nothing.
TEST(Svg, ShapesBecomeOutlines) {
  struct Case {
    const char* name;
    const char* body;
    // All shapes of a document share one path, in document order.
    const char* want;
  } cases[] = {
      {"circle", R"(<circle cx="12" cy="12" r="2"/>)",
       "M14,12 C14,13.105 13.105,14 12,14 C10.895,14 10,13.105 10,12 C10,10.895 10.895,10 12,10 C13.105,10 14,10.895 "
       "14,12 Z"},
      {"circle of radius 0 draws nothing", R"(<circle cx="12" cy="12" r="0"/>)", ""},
      {"ellipse", R"(<ellipse cx="0" cy="0" rx="2" ry="1"/>)",
       "M2,0 C2,0.552 1.105,1 0,1 C-1.105,1 -2,0.552 -2,0 C-2,-0.552 -1.105,-1 0,-1 C1.105,-1 2,-0.552 2,0 Z"},
      {"rect", R"(<rect x="1" y="2" width="3" height="4"/>)", "M1,2 L4,2 L4,6 L1,6 Z"},
      {"rect with rx only rounds both ways", R"(<rect x="0" y="0" width="10" height="6" rx="2"/>)",
       "M2,0 L8,0 C9.105,0 10,0.895 10,2 L10,4 C10,5.105 9.105,6 8,6 L2,6 C0.895,6 0,5.105 0,4 L0,2 C0,0.895 "
       "0.895,0 2,0 Z"},
      {"rect radii clamp to half the sides", R"(<rect width="4" height="2" rx="5" ry="5"/>)",
       "M2,0 C3.105,0 4,0.448 4,1 C4,1.552 3.105,2 2,2 C0.895,2 0,1.552 0,1 C0,0.448 0.895,0 2,0 Z"},
      {"rect of width 0 draws nothing", R"(<rect width="0" height="2"/>)", ""},
      {"line", R"(<line x1="1" y1="2" x2="3" y2="4"/>)", "M1,2 L3,4"},
      {"polyline", R"(<polyline points="1,2 3,4 5 6"/>)", "M1,2 L3,4 L5,6"},
      {"polygon", R"(<polygon points="1 2 3 4 5 6"/>)", "M1,2 L3,4 L5,6 Z"},
      {"path with an end tag", R"(<path d="M1 2h3"></path>)", "M1,2 L4,2"},
      {"shapes in order", R"(<line x2="1"/><!-- between --><path d="M5 5v1"/>)", "M0,0 L1,0 M5,5 L5,6"},
  };
  for (const Case& c : cases) {
    auto image = parseSvg(document(c.body));
    // Ends the test on a failed parse, because the next line reads the image.
    ASSERT_TRUE(image) << c.name << ": " << image.error().message();
    EXPECT_EQ(pathText(image->path), c.want) << c.name;
  }
}

TEST(Svg, RootCarriesViewBoxAndStroke) {
  // Mixes forms that have to be accepted: an XML declaration and a comment before the root, a
  // comma among the spaces of the viewBox, single quotes around a value and a root that closes
  // itself.
  auto image = parseSvg(
      "<?xml version=\"1.0\"?>\n<!-- an icon -->\n"
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="-1 2,30 40" fill="none" )"
      R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin='bevel'/>)");
  ASSERT_TRUE(image) << image.error().message();
  EXPECT_EQ(image->viewBox.x, -1);
  EXPECT_EQ(image->viewBox.y, 2);
  // Taken from the viewBox and not from the width of 24 given beside it.
  EXPECT_EQ(image->viewBox.width, 30);
  EXPECT_EQ(image->viewBox.height, 40);
  EXPECT_TRUE(image->stroke.currentColor);
  EXPECT_EQ(image->stroke.width, 2);
  EXPECT_EQ(image->stroke.cap, LineCap::kRound);
  EXPECT_EQ(image->stroke.join, LineJoin::kBevel);
  // A root without shapes is valid and gives an empty outline.
  EXPECT_TRUE(image->path.empty());

  // SVG's defaults: no stroke, width 1, butt caps, miter joins.
  auto plain = parseSvg(R"(<svg viewBox="0 0 1 1" fill="none"></svg>)");
  // The second document leaves out the stroke attributes altogether, so the values below are the
  // ones the parser fills in.
  ASSERT_TRUE(plain) << plain.error().message();
  EXPECT_FALSE(plain->stroke.currentColor);
  EXPECT_EQ(plain->stroke.width, 1);
  EXPECT_EQ(plain->stroke.cap, LineCap::kButt);
  EXPECT_EQ(plain->stroke.join, LineJoin::kMiter);
}

// Two kinds of offset appear in these messages. Errors in the markup count from the start of the
// document, while errors in numbers and path data count from the start of the attribute's value:
// in M1 2 L the missing number is at 6. A viewBox width of 1e-50 is positive as text but becomes 0
// as a float, so it is refused like an empty one.
TEST(Svg, WhatTheSubsetCannotDrawIsRejected) {
  // A std::string copy, so that cases can append to the open root tag, which document() would
  // close.
  const std::string root = kRoot;
  struct Case {
    const char* name;
    // Owns its text, since many rows are put together at run time. The transform row needs the
    // longer raw string delimiter because its value contains a parenthesis followed by a quote,
    // which would end the plain form.
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "svg: the document must start with <svg>"},
      {"another root", "<path d=\"M0 0\"/>", "svg: the document must start with <svg>"},
      {"unterminated tag", "<svg viewBox=\"0 0 1 1\"", "svg: unterminated tag <svg> at offset 0"},
      {"unterminated value", "<svg viewBox=\"0 0 1 1", "svg: unterminated attribute value at offset 14"},
      {"value without quotes", "<svg viewBox=0>", "svg: expected a quoted value at offset 13"},
      {"attribute without value", "<svg viewBox>", "svg: attribute \"viewBox\" needs a value (offset 12)"},
      {"no end tag", root, "svg: missing </svg>"},
      {"no view box", R"(<svg fill="none"/>)", "svg: the root element needs a viewBox"},
      {"short view box", R"(<svg viewBox="0 0 24" fill="none"/>)",
       "svg: viewBox \"0 0 24\" is not \"x y width height\" with a positive size"},
      {"empty view box", R"(<svg viewBox="0 0 0 24" fill="none"/>)",
       "svg: viewBox \"0 0 0 24\" is not \"x y width height\" with a positive size"},
      {"view box too small for a float", R"(<svg viewBox="0 0 1e-50 24" fill="none"/>)",
       "svg: viewBox \"0 0 1e-50 24\" is not \"x y width height\" with a positive size"},
      {"filled by default", R"(<svg viewBox="0 0 24 24"/>)",
       "svg: filled shapes are not supported; the root needs fill=\"none\""},
      {"filled in red", R"(<svg viewBox="0 0 24 24" fill="red"/>)",
       "svg: filled shapes are not supported; the root needs fill=\"none\""},
      {"stroke colour", R"(<svg viewBox="0 0 24 24" fill="none" stroke="#fff"/>)",
       "svg: stroke \"#fff\" is not supported; use currentColor"},
      {"unknown cap", R"(<svg viewBox="0 0 24 24" fill="none" stroke-linecap="wide"/>)",
       "svg: stroke-linecap \"wide\" is not supported"},
      {"unknown join", R"(<svg viewBox="0 0 24 24" fill="none" stroke-linejoin="arcs"/>)",
       "svg: stroke-linejoin \"arcs\" is not supported"},
      {"negative stroke width", R"(<svg viewBox="0 0 24 24" fill="none" stroke-width="-2"/>)",
       "svg: <svg>: stroke-width must not be negative"},
      {"foreign namespace", R"(<svg xmlns="urn:x" viewBox="0 0 24 24" fill="none"/>)",
       "svg: unknown namespace \"urn:x\""},
      {"transform", R"x(<svg viewBox="0 0 24 24" fill="none" transform="scale(2)"/>)x",
       "svg: <svg>: attribute \"transform\" is not supported"},
      {"group", document("<g/>"), "svg: element <g> is not supported"},
      {"per-shape fill", document(R"(<circle r="1" fill="red"/>)"),
       "svg: <circle>: attribute \"fill\" is not supported"},
      {"negative radius", document(R"(<circle r="-1"/>)"), "svg: <circle>: r must not be negative"},
      {"negative width", document(R"(<rect width="-1" height="1"/>)"), "svg: <rect>: width must not be negative"},
      {"negative rx", document(R"(<rect width="1" height="1" rx="-1"/>)"), "svg: <rect>: rx must not be negative"},
      {"units", document(R"(<circle r="2px"/>)"), "svg: <circle> r: \"2px\" is not a plain number"},
      {"not a number", document(R"(<line x1="a"/>)"), "svg: <line> x1: expected a number at offset 0"},
      {"duplicate attribute", document(R"(<circle cx="1" cx="2"/>)"), "svg: attribute \"cx\" given twice"},
      {"bad path data", document(R"(<path d="M1 2 L"/>)"), "svg: path data: expected a number at offset 6"},
      {"odd point count", document(R"(<polyline points="1 2 3"/>)"), "svg: <polyline> points: an odd count of numbers"},
      {"shape with content", document(R"(<rect width="1" height="1"><title/></rect>)"),
       "svg: <rect> must be empty and closed"},
      {"mismatched end tag", document(R"(<rect width="1" height="1"></circle>)"),
       "svg: <rect> must be empty and closed"},
      {"stray end tag", document("</path>"), "svg: unexpected </path>"},
      {"text", document("hello"), "svg: unexpected text at offset 94"},
      {"content after the root", document("") + "<svg/>", "svg: content after </svg>"},
      {"unterminated comment", root + "<!-- x", "svg: unterminated comment at offset 94"},
      {"doctype", "<!DOCTYPE svg><svg/>", "svg: DOCTYPE and CDATA are not supported (offset 0)"},
      {"entity", document(R"(<path d="M0 0&#32;L1 1"/>)"), "svg: entity references are not supported (offset 103)"},
      {"element name missing", "< svg/>", "svg: expected an element name at offset 1"},
  };
  for (const Case& c : cases) {
    auto image = parseSvg(c.text);
    // A document that parses by mistake ends the test here, before its error is read.
    ASSERT_FALSE(image) << c.name;
    EXPECT_EQ(image.error().message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace toolkit

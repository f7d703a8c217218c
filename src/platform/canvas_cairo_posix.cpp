// Cairo/Pango canvas.
//
// Implements: solid and linear-gradient fills of rounded rects, inside
// borders, drop and inset shadows (software blur, ui/toolkit/shadow_mask.h), lines,
// stroked icon paths, nested rounded clips, text through Pango (weight,
// letter spacing, "tnum" tabular figures, wrapping, single-line ellipsis;
// CJK through fontconfig fallback, WenQuanYi Micro Hei on Debian).
// Strokes thinner than one device pixel are drawn one device pixel wide, and
// axis-aligned hairlines are snapped to the pixel grid so they stay crisp.
// Leaves out: window surfaces (Linux has no window of ours), colour management.
#include "platform/canvas_cairo.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/strings.h"
#include "ui/toolkit/shadow_mask.h"

namespace platform {

namespace {

// Fonts tried in order; Pango falls back per character beyond them.
constexpr const char* kDefaultFamilies = "Microsoft YaHei UI, WenQuanYi Micro Hei, Noto Sans CJK SC, sans-serif";
// Wrap and ellipsis widths get this slack so a text laid out at its own
// measured width never breaks from rounding.
constexpr float kTextSlack = 0.5f;

// Takes straight (not premultiplied) 8-bit channels, as Cairo expects in 0..1; Cairo premultiplies
// on its own when it writes to the image.
void setColor(cairo_t* cr, toolkit::Color c) {
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Adds the outline to the current path and leaves using it to the caller. The radius is cut to
// half the shorter side, so opposite corners never overlap: a 40 x 10 box with radius 8 gets 5, a
// pill.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::clamp(r, 0.0, std::min(w, h) / 2);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Without a new sub-path, the first arc would be joined by a line to whatever point was current
  // before.
  cairo_new_sub_path(cr);
  // With y pointing down, growing angles run clockwise: top right, bottom right, bottom left, top
  // left. Cairo joins the arcs with the straight sides.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// The caller owns the result and must destroy it.
cairo_font_options_t* textOptions() {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);  // same advances at every scale
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  return o;
}

// Returns a layout that the caller owns and must unref. A width of zero or less means no limit, so
// the text neither wraps nor gets an ellipsis.
PangoLayout* newLayout(PangoContext* ctx, std::string_view text, const toolkit::TextStyle& st, float width) {
  PangoLayout* layout = pango_layout_new(ctx);
  PangoFontDescription* fd =
      pango_font_description_from_string(st.family.empty() ? kDefaultFamilies : st.family.c_str());
  // An absolute size is not multiplied by a font resolution as points would be, so sizes stay in
  // DIPs. Pango counts in 1/1024 units: size 12 becomes 12288.
  pango_font_description_set_absolute_size(fd, st.size * PANGO_SCALE);
  // The UI's CJK faces come in regular and bold; DirectWrite picks bold for
  // 600 and above where fontconfig would stay regular, so this side matches.
  pango_font_description_set_weight(fd, PangoWeight(st.weight >= 600 ? std::max(st.weight, 700) : st.weight));
  pango_layout_set_font_description(layout, fd);
  pango_font_description_free(fd);
  // Attributes inserted without a range cover the whole text. The list takes over each attribute,
  // and the layout keeps its own reference to the list, so only ours is dropped below.
  PangoAttrList* attrs = pango_attr_list_new();
  if (st.letterSpacing != 0)
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(int(st.letterSpacing * PANGO_SCALE)));
  if (st.tabular) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  // The length is passed because a string_view need not end in a NUL.
  pango_layout_set_text(layout, text.data(), int(text.size()));
  if (st.singleLine) {
    // Keeps line breaks in the text from starting new paragraphs, which would give a single-line
    // text several lines.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    if (width > 0) {
      pango_layout_set_width(layout, int((width + kTextSlack) * PANGO_SCALE));
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  } else if (width > 0) {
    pango_layout_set_width(layout, int((width + kTextSlack) * PANGO_SCALE));
    // Breaks between words first, and inside a word only when it does not fit on a line by itself.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  return layout;
}

}  // namespace

// Owns the raw Cairo and Pango handles. The cache maps do not free theirs when an entry is erased:
// the eviction in draw() and the canvas destructor release each handle by hand.
struct CairoCanvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  float scale = 1;
  // Never given the canvas transform, so measured sizes do not depend on scale; drawCtx is updated
  // from the scaled Cairo context in each draw().
  PangoContext* measureCtx = nullptr;
  PangoContext* drawCtx = nullptr;
  struct Cached {
    PangoLayout* layout;
    uint64_t frame;
  };
  std::unordered_map<std::string, Cached> layouts;
  // Number of the current draw() call. Cache entries are stamped with it on each use, and draw()
  // evicts by the age of that stamp.
  uint64_t frame = 0;
  toolkit::ShadowCache shadows;
  // `surface` points into `data` without copying it, so the buffer must outlive the surface and
  // must not be resized. Moving the struct is fine: a moved vector keeps its heap buffer.
  struct Surface {
    cairo_surface_t* surface;
    std::vector<unsigned char> data;
    uint64_t frame;
  };
  std::unordered_map<std::string, Surface> masks;  // by shadow key
  // Gradients rendered once per size and colours: pixman computes gradients
  // per pixel in floating point, milliseconds for a panel-sized box.
  struct Image {
    cairo_surface_t* surface;
    uint64_t frame;
  };
  std::unordered_map<std::string, Image> gradients;

  // Returns a pattern the caller must destroy; the image behind it stays in the cache. Position is
  // left out of the key, so equal boxes in different places share one image, and scale is left out
  // because it is fixed for the canvas.
  cairo_pattern_t* gradientPattern(const toolkit::DrawCommand& c) {
    const toolkit::Rect& r = c.rect;
    std::string key =
        base::sprintf("%g,%g,%g,%08x,%08x", r.w, r.h, c.gradient.angle, c.gradient.from.hex(), c.gradient.to.hex());
    auto it = gradients.find(key);
    if (it == gradients.end()) {
      // Rounded up so the image covers the whole box, and at least 1 so an empty box still gets a
      // valid surface: 10.2 DIPs at scale 1.5 is 15.3, so 16 pixels.
      const int w = std::max(1, int(std::ceil(r.w * scale))), h = std::max(1, int(std::ceil(r.h * scale)));
      cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* g = cairo_create(img);
      toolkit::GradientLine line = toolkit::gradientLineFor({0, 0, float(w), float(h)}, c.gradient.angle);
      cairo_pattern_t* p = cairo_pattern_create_linear(line.start.x, line.start.y, line.end.x, line.end.y);
      auto stop = [&](double at, toolkit::Color k) {
        cairo_pattern_add_color_stop_rgba(p, at, k.r / 255.0, k.g / 255.0, k.b / 255.0, k.a / 255.0);
      };
      stop(0, c.gradient.from);
      stop(1, c.gradient.to);
      cairo_set_source(g, p);
      cairo_set_operator(g, CAIRO_OPERATOR_SOURCE);
      cairo_paint(g);
      // The context took its own reference to the pattern, so this drops only ours.
      cairo_pattern_destroy(p);
      cairo_destroy(g);
      it = gradients.emplace(std::move(key), Image{img, frame}).first;
    }
    it->second.frame = frame;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(it->second.surface);
    // A pattern matrix maps from the canvas to the image, not the other way round. The translation
    // applies first: with the box at x = 10 and scale 2, canvas x = 15 reads image pixel (15 - 10)
    // * 2 = 10.
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, scale, scale);
    cairo_matrix_translate(&m, -r.x, -r.y);
    cairo_pattern_set_matrix(pattern, &m);
    // Repeats the border pixels outward, so antialiased box edges do not pick up transparency from
    // beyond the image.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_FAST);  // smooth content: no resampling needed
    return pattern;
  }

  // The minimum in DIPs, since the context is scaled: at scale 2 it is half the device-pixel
  // constant.
  float minStroke() const { return toolkit::kMinStrokeDevicePixels / scale; }

  // Snaps an axis-aligned stroke's centre so an odd device width covers whole pixels.
  double snap(double v, double width) const {
    // An odd width needs its centre in the middle of a pixel, an even one on a boundary. At scale
    // 1, v = 10.3 gives 10.5 for width 1, covering 10 to 11, and 10 for width 2, covering 9 to 11.
    double d = v * scale, w = std::round(width * scale);
    double snapped = (int(w) % 2) ? std::floor(d) + 0.5 : std::round(d);
    return snapped / scale;
  }

  // The cache keeps ownership, so callers must not unref the result. A hit renews the stamp;
  // without that, text still on screen would be evicted and laid out again.
  PangoLayout* layoutFor(std::string_view text, const toolkit::TextStyle& st, float width) {
    std::string key = toolkit::textLayoutKey(text, st, width);
    auto it = layouts.find(key);
    if (it != layouts.end()) {
      it->second.frame = frame;
      return it->second.layout;
    }
    PangoLayout* l = newLayout(drawCtx, text, st, width);
    layouts.emplace(std::move(key), Cached{l, frame});
    return l;
  }

  // The path is set on the canvas before the gradient is built; gradientPattern() paints through
  // its own context, so it leaves that path alone.
  void fill(const toolkit::DrawCommand& c) {
    const toolkit::Rect& r = c.rect;
    roundedRect(cr, r.x, r.y, r.w, r.h, c.radius);
    if (c.hasGradient) {
      cairo_pattern_t* p = gradientPattern(c);
      cairo_set_source(cr, p);
      cairo_fill(cr);
      // The canvas still holds a reference as its current source, so the pattern lives until
      // another source replaces it.
      cairo_pattern_destroy(p);
    } else {
      setColor(cr, c.color);
      cairo_fill(cr);
    }
  }

  // Cairo centres a stroke on its path, so the path is moved in by half the width to keep the
  // border inside the box. A width of 2 on a box from 0 to 100 strokes along 1 and 99. The radius
  // shrinks by the same half, which keeps the outer corner at c.radius.
  void border(const toolkit::DrawCommand& c) {
    const float w = std::max(c.width, minStroke());
    toolkit::Rect r = c.rect;
    double x = r.x + w / 2, y = r.y + w / 2, right = r.right() - w / 2, bottom = r.bottom() - w / 2;
    if (c.width < minStroke()) {  // a hairline: centre it on the edge pixels inside the box
      x = snap(r.x, w), y = snap(r.y, w);
      // The far edges are snapped from one stroke width inside the box. At scale 1 with a
      // one-pixel stroke, a box from 10 to 20 gets centres 10.5 and 19.5, the first and last
      // pixel. The max keeps a box narrower than a pixel from turning inside out.
      right = std::max(x, snap(r.right() - w, w)), bottom = std::max(y, snap(r.bottom() - w, w));
    }
    roundedRect(cr, x, y, right - x, bottom - y, std::max(0.f, c.radius - w / 2));
    setColor(cr, c.color);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  }

  void line(const toolkit::DrawCommand& c) {
    const float w = std::max(c.width, minStroke());
    double x0 = c.from.x, y0 = c.from.y, x1 = c.to.x, y1 = c.to.y;
    // Only the coordinate that both ends share is snapped, so a horizontal line keeps its x ends
    // and a diagonal is not moved at all.
    if (y0 == y1) y0 = y1 = snap(y0, w);
    if (x0 == x1) x0 = x1 = snap(x0, w);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    setColor(cr, c.color);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    // Cap and join styles stay set in the context, so the default is put back for later strokes.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  }

  // Path points lie on a 24 x 24 grid stretched to the box: in a box 12 wide, x = 20 lands 10 from
  // its left. The points are scaled rather than the context, so the stroke keeps its width in
  // DIPs.
  void path(const toolkit::DrawCommand& c) {
    if (!c.path) return;
    const toolkit::Rect& r = c.rect;
    const float sx = r.w / 24, sy = r.h / 24;
    auto toX = [&](const toolkit::Point& p) { return r.x + p.x * sx; };
    auto toY = [&](const toolkit::Point& p) { return r.y + p.y * sy; };
    // Drops what earlier commands left in the path, such as the current point set by text().
    cairo_new_path(cr);
    for (const toolkit::PathCommand& pc : c.path->commands()) {
      switch (pc.kind) {
        case toolkit::PathCommand::Kind::kMoveTo: cairo_move_to(cr, toX(pc.p[0]), toY(pc.p[0])); break;
        case toolkit::PathCommand::Kind::kLineTo: cairo_line_to(cr, toX(pc.p[0]), toY(pc.p[0])); break;
        case toolkit::PathCommand::Kind::kCubicTo:
          cairo_curve_to(cr, toX(pc.p[0]), toY(pc.p[0]), toX(pc.p[1]), toY(pc.p[1]), toX(pc.p[2]), toY(pc.p[2]));
          break;
        case toolkit::PathCommand::Kind::kClose: cairo_close_path(cr); break;
      }
    }
    setColor(cr, c.color);
    cairo_set_line_width(cr, std::max(c.width, minStroke()));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  }

  // Two caches work together: `shadows` supplies the blurred alpha mask and its key, and `masks`
  // keeps a Cairo surface made from it. The mask holds only coverage, so the colour is applied
  // while painting.
  void shadow(const toolkit::DrawCommand& c) {
    if (c.shadow.color.a == 0) return;
    toolkit::ShadowCache::Hit hit = shadows.get(c.rect, c.radius, c.shadow, scale);
    const toolkit::ShadowMask& m = *hit.mask;
    if (m.w == 0) return;
    auto it = masks.find(*hit.key);
    if (it == masks.end()) {
      Surface s{nullptr, {}, frame};
      // Cairo wants rows padded to its alignment while the mask rows are packed, hence the copy
      // row by row: a row of 10 alpha bytes takes 12 here.
      const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, m.w);
      s.data.resize(size_t(stride) * m.h);
      for (int y = 0; y < m.h; y++) std::copy_n(&m.alpha[size_t(y) * m.w], m.w, &s.data[size_t(y) * stride]);
      s.surface = cairo_image_surface_create_for_data(s.data.data(), CAIRO_FORMAT_A8, m.w, m.h, stride);
      it = masks.emplace(*hit.key, std::move(s)).first;
    }
    it->second.frame = frame;
    cairo_save(cr);
    // The mask is already in device pixels, so the canvas scale must not apply again. The clip is
    // unaffected by changing the matrix.
    cairo_identity_matrix(cr);
    setColor(cr, c.shadow.color);
    cairo_mask_surface(cr, it->second.surface, hit.x + m.x, hit.y + m.y);
    cairo_restore(cr);
  }

  void text(const toolkit::DrawCommand& c) {
    // A box 100000 DIPs wide or more counts as unlimited and is laid out with width 0, without
    // wrapping or ellipsis.
    PangoLayout* layout = layoutFor(c.text, c.style, c.rect.w >= 1e5f ? 0 : c.rect.w);
    setColor(cr, c.color);
    cairo_move_to(cr, c.rect.x, c.rect.y);
    pango_cairo_show_layout(cr, layout);
  }
};

CairoCanvas::CairoCanvas(int width, int height, float scale) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  // A scale of zero or less becomes 1, which keeps the divisions by scale in minStroke() and
  // snap() valid.
  m.scale = scale > 0 ? scale : 1;
  m.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, width), std::max(1, height));
  m.cr = cairo_create(m.surface);
  cairo_font_options_t* o = textOptions();
  // The default font map belongs to Pango and is not released here; the two contexts made from it
  // are ours.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  m.measureCtx = pango_font_map_create_context(map);
  pango_cairo_context_set_font_options(m.measureCtx, o);
  m.drawCtx = pango_font_map_create_context(map);
  pango_cairo_context_set_font_options(m.drawCtx, o);
  cairo_font_options_destroy(o);
}

// Runs before impl_ is freed, so the mask surfaces go while the buffers they point into still
// exist.
CairoCanvas::~CairoCanvas() {
  for (auto& [key, c] : impl_->layouts) g_object_unref(c.layout);
  for (auto& [key, s] : impl_->masks) cairo_surface_destroy(s.surface);
  for (auto& [key, g] : impl_->gradients) cairo_surface_destroy(g.surface);
  g_object_unref(impl_->measureCtx);
  g_object_unref(impl_->drawCtx);
  cairo_destroy(impl_->cr);
  cairo_surface_destroy(impl_->surface);
}

// SOURCE replaces the old pixels, alpha included, so clearing to a transparent colour really
// empties the image instead of blending over it.
void CairoCanvas::clear(toolkit::Color c) {
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  setColor(cr, c);
  cairo_paint(cr);
  cairo_restore(cr);
}

// Renders one frame in command order, then drops cache entries that have gone unused. The counter
// is raised first, so everything drawn here carries the new stamp.
void CairoCanvas::draw(std::span<const toolkit::DrawCommand> commands) {
  Impl& m = *impl_;
  cairo_t* cr = m.cr;
  m.frame++;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_scale(cr, m.scale, m.scale);
  // Must follow the scaling, because this is where Pango reads the context's transform.
  pango_cairo_update_context(cr, m.drawCtx);
  int depth = 0;
  for (const toolkit::DrawCommand& c : commands) {
    switch (c.kind) {
      case toolkit::DrawCommand::Kind::kFill: m.fill(c); break;
      case toolkit::DrawCommand::Kind::kBorder: m.border(c); break;
      case toolkit::DrawCommand::Kind::kShadow: m.shadow(c); break;
      case toolkit::DrawCommand::Kind::kLine: m.line(c); break;
      case toolkit::DrawCommand::Kind::kText: m.text(c); break;
      case toolkit::DrawCommand::Kind::kPath: m.path(c); break;
      case toolkit::DrawCommand::Kind::kPushClip:
        // The save lets the matching pop bring back the outer clip; cairo_clip() intersects with
        // that clip, which is how clips nest, and it also consumes the path.
        cairo_save(cr);
        roundedRect(cr, c.rect.x, c.rect.y, c.rect.w, c.rect.h, c.radius);
        cairo_clip(cr);
        depth++;
        break;
      case toolkit::DrawCommand::Kind::kPopClip:
        // A surplus pop is ignored. Restoring anyway would undo this call's own save, and the
        // scale with it.
        if (depth > 0) {
          cairo_restore(cr);
          depth--;
        }
        break;
    }
  }
  while (depth-- > 0) cairo_restore(cr);
  // Matches the save at the top; clips left open by the commands are unwound just before it.
  cairo_restore(cr);
  cairo_surface_flush(m.surface);
  for (auto it = m.layouts.begin(); it != m.layouts.end();) {
    // Entries survive one frame without use: one last used in frame 7 stays at the end of frame 8
    // (8 < 8 fails) and goes at the end of frame 9.
    if (it->second.frame + 1 < m.frame) {
      g_object_unref(it->second.layout);
      it = m.layouts.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m.masks.begin(); it != m.masks.end();) {
    if (it->second.frame + 1 < m.frame) {
      // The surface goes first, since erasing the entry frees the pixels it points into.
      cairo_surface_destroy(it->second.surface);
      it = m.masks.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m.gradients.begin(); it != m.gradients.end();) {
    if (it->second.frame + 1 < m.frame) {
      cairo_surface_destroy(it->second.surface);
      it = m.gradients.erase(it);
    } else {
      ++it;
    }
  }
  m.shadows.endFrame();
}

// Lays the text out afresh on each call, outside the draw cache. Single-line text ignores maxWidth
// and reports its full width, without an ellipsis.
toolkit::TextMetrics CairoCanvas::measureText(std::string_view text, const toolkit::TextStyle& style, float maxWidth) {
  PangoLayout* layout = newLayout(impl_->measureCtx, text, style, style.singleLine ? 0 : maxWidth);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return {float(logical.width) / PANGO_SCALE, float(logical.height) / PANGO_SCALE};
}

base::Error CairoCanvas::writePng(const std::string& path) const {
  cairo_status_t st = cairo_surface_write_to_png(impl_->surface, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS)
    return base::errorf("platform: writing %s: %s", path.c_str(), cairo_status_to_string(st));
  return {};
}

toolkit::Color CairoCanvas::pixelAt(int x, int y) const {
  cairo_surface_t* s = impl_->surface;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // A point outside the image gives a default Color instead of reading beyond the buffer.
  if (x < 0 || y < 0 || x >= w || y >= h) return {};
  const unsigned char* data = cairo_image_surface_get_data(s);
  uint32_t px =
      *reinterpret_cast<const uint32_t*>(data + size_t(y) * cairo_image_surface_get_stride(s) + size_t(x) * 4);
  uint8_t a = px >> 24;
  // Undoes Cairo's premultiplication, rounding to nearest: with alpha 128, a stored 64 becomes (64
  // * 255 + 64) / 128 = 128. Zero alpha gives 0 and avoids the division.
  auto un = [a](uint32_t v) { return a ? uint8_t(std::min<uint32_t>(255, (v * 255 + a / 2) / a)) : uint8_t(0); };
  return {un((px >> 16) & 0xff), un((px >> 8) & 0xff), un(px & 0xff), a};
}

}  // namespace platform

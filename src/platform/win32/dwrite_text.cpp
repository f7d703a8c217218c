// DirectWrite text: weight, letter spacing, "tnum" tabular figures, wrapping
// and single-line ellipsis, in the first installed family of kFamilies, so
// Chinese renders with Microsoft YaHei UI on Windows and WenQuanYi Micro Hei
// under Wine. Leaves out: ClearType (targets may be transparent).
#include "platform/win32/dwrite_text.h"

#include <algorithm>
#include <iterator>

#include "base/win32/wide.h"
#include "platform/win32/d2d_resources.h"

namespace platform::win32 {

using Microsoft::WRL::ComPtr;

namespace {

// Preferred families, best first; the first one installed becomes the default.
constexpr const wchar_t* kFamilies[] = {
    L"Microsoft YaHei UI",
    L"Microsoft YaHei",
    L"WenQuanYi Micro Hei",
    L"Noto Sans CJK SC",
    L"Source Han Sans SC",
    L"SimHei",
    L"SimSun",
    L"Segoe UI",
    L"Tahoma",
};
// Symbols the CJK fonts lack (the select chevron "▾", arrows, check marks)
// come from the first installed of these.
constexpr const wchar_t* kSymbolFamilies[] = {L"Segoe UI Symbol", L"Segoe UI", L"DejaVu Sans", L"Noto Sans Symbols2",
                                              L"Arial Unicode MS"};
// Takes in arrows, geometric shapes and check marks; the chevron is U+25BE.
constexpr DWRITE_UNICODE_RANGE kSymbolRanges[] = {{0x2000, 0x2bff}};
constexpr const wchar_t* kLocale = L"zh-CN";
// Wrap and ellipsis widths get this slack so a text laid out at its own
// measured width never breaks from rounding.
constexpr float kTextSlack = 0.5f;
// Stands in for "no limit", since a layout needs a finite box. It is always the height, and the
// width when no maximum is given.
constexpr float kNoWrap = 1e6f;

using base::wide;

// Draws the glyph runs of a layout that reach into [top, bottom] and leaves
// out the rest: Wine's d2d1 builds every glyph's outline, also of the lines
// a clip hides, and a long text costs a second a frame.
class VisibleRuns final : public IDWriteTextRenderer {
 public:
  // Both pointers are borrowed, so target and brush must outlive the Draw call.
  VisibleRuns(ID2D1RenderTarget* target, ID2D1Brush* brush, float top, float bottom)
      : target_(target), brush_(brush), top_(top), bottom_(bottom) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWritePixelSnapping) || iid == __uuidof(IDWriteTextRenderer)) {
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack for one Draw call.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  // A constant count means nothing is ever deleted through Release, which a stack object could not
  // survive.
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE IsPixelSnappingDisabled(void*, BOOL* disabled) override {
    *disabled = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentTransform(void*, DWRITE_MATRIX* m) override {
    // The cast works because both matrix structs are six floats in the same order.
    target_->GetTransform(reinterpret_cast<D2D1_MATRIX_3X2_F*>(m));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerDip(void*, FLOAT* perDip) override {
    float x = 96, y = 96;
    target_->GetDpi(&x, &y);
    *perDip = x / 96;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawGlyphRun(void*, FLOAT x, FLOAT y, DWRITE_MEASURING_MODE mode,
                                         const DWRITE_GLYPH_RUN* run, const DWRITE_GLYPH_RUN_DESCRIPTION*,
                                         IUnknown*) override {
    DWRITE_FONT_METRICS fm{};
    run->fontFace->GetMetrics(&fm);
    const float k = fm.designUnitsPerEm ? run->fontEmSize / fm.designUnitsPerEm : 1;
    // y is the baseline, so a run spans from its ascent above to its descent below, scaled from
    // design units. With 2048 units per em at size 16, k is 1/128: an ascent of 1920 and descent
    // of 512 around baseline 100 cover 85 to 104. Touching the band counts as visible.
    if (y - fm.ascent * k <= bottom_ && y + fm.descent * k >= top_)
      target_->DrawGlyphRun(D2D1::Point2F(x, y), run, brush_, mode);
    // A skipped run still reports success; an error would end the layout's Draw before the later
    // runs.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawUnderline(void*, FLOAT, FLOAT, const DWRITE_UNDERLINE*, IUnknown*) override {
    // Nothing is lost for layouts from newLayout(), which sets no underline or strikethrough.
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawStrikethrough(void*, FLOAT, FLOAT, const DWRITE_STRIKETHROUGH*, IUnknown*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DrawInlineObject(void* context, FLOAT x, FLOAT y, IDWriteInlineObject* object,
                                             BOOL sideways, BOOL rightToLeft, IUnknown* effect) override {
    // The ellipsis sign of a trimmed line arrives here. Passing this as the renderer sends its
    // glyphs back through DrawGlyphRun, under the same visibility test.
    return object->Draw(context, this, x, y, sideways, rightToLeft, effect);
  }

 private:
  ID2D1RenderTarget* target_;
  ID2D1Brush* brush_;
  float top_, bottom_;
};

}  // namespace

base::Result<std::unique_ptr<DWriteText>> DWriteText::create() {
  std::unique_ptr<DWriteText> t(new DWriteText());
  HRESULT hr = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(t->factory_.GetAddressOf()));
  if (FAILED(hr)) return hrError("DWriteCreateFactory", hr);
  ComPtr<IDWriteFontCollection> fonts;
  // Stays in place when the font collection cannot be read or none of kFamilies is installed.
  t->family_ = L"Segoe UI";
  auto installed = [&](const wchar_t* name) {
    UINT32 index = 0;
    BOOL exists = FALSE;
    // fonts is null when the collection could not be read; the symbol loop further down calls this
    // in that case too.
    return fonts && SUCCEEDED(fonts->FindFamilyName(name, &index, &exists)) && exists;
  };
  if (SUCCEEDED(t->factory_->GetSystemFontCollection(&fonts, FALSE))) {
    for (const wchar_t* name : kFamilies) {
      if (installed(name)) {
        t->family_ = name;
        break;
      }
    }
  }
  ComPtr<IDWriteFactory2> f2;
  ComPtr<IDWriteFontFallbackBuilder> builder;
  // Where either interface is missing, fallback_ stays null and newLayout() leaves the format's
  // own fallback alone.
  if (SUCCEEDED(t->factory_.As(&f2)) && SUCCEEDED(f2->CreateFontFallbackBuilder(&builder))) {
    for (const wchar_t* name : kSymbolFamilies) {
      if (!installed(name)) continue;
      const WCHAR* names[] = {name};
      builder->AddMapping(kSymbolRanges, UINT32(std::size(kSymbolRanges)), names, 1, nullptr, nullptr, nullptr, 1.f);
      break;
    }
    ComPtr<IDWriteFontFallback> system;
    // Added after the symbol mapping because earlier mappings take precedence: the chosen symbol
    // font serves its range first, and the system's rules cover the rest.
    if (SUCCEEDED(f2->GetSystemFontFallback(&system))) builder->AddMappings(system.Get());
    builder->CreateFontFallback(&t->fallback_);
  }
  return t;
}

ComPtr<IDWriteTextLayout> DWriteText::newLayout(std::string_view text, const toolkit::TextStyle& st,
                                                float maxWidth) const {
  std::wstring fam = st.family.empty() ? family_ : wide(st.family);
  ComPtr<IDWriteTextFormat> format;
  // DirectWrite accepts weights from 1 to 999 and refuses others, so a style outside that range is
  // clamped instead of yielding no layout.
  if (FAILED(factory_->CreateTextFormat(fam.c_str(), nullptr, DWRITE_FONT_WEIGHT(std::clamp(st.weight, 1, 999)),
                                        DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, st.size, kLocale,
                                        &format))) {
    return nullptr;
  }
  if (fallback_) {
    ComPtr<IDWriteTextFormat1> f1;
    // Has to be set before the layout is created, because a layout takes its settings from the
    // format at that moment.
    if (SUCCEEDED(format.As(&f1))) f1->SetFontFallback(fallback_.Get());
  }
  const bool wraps = !st.singleLine && maxWidth > 0;
  format->SetWordWrapping(wraps ? DWRITE_WORD_WRAPPING_WRAP : DWRITE_WORD_WRAPPING_NO_WRAP);
  std::wstring w = wide(text);
  // A maximum of 100 gives a box of 100.5; zero or less gives the unlimited width.
  const float box = maxWidth > 0 ? maxWidth + kTextSlack : kNoWrap;
  ComPtr<IDWriteTextLayout> layout;
  if (FAILED(factory_->CreateTextLayout(w.c_str(), UINT32(w.size()), format.Get(), box, kNoWrap, &layout)))
    return nullptr;
  // Counted in UTF-16 units of the converted string, not in the bytes of text, which differ for
  // Chinese.
  const DWRITE_TEXT_RANGE all{0, UINT32(w.size())};
  // Trimming needs a width to overflow. Wrapping is off here, so the text stays on one line and is
  // cut between characters, with the sign at the end.
  if (st.singleLine && maxWidth > 0) {
    ComPtr<IDWriteInlineObject> sign;
    if (SUCCEEDED(factory_->CreateEllipsisTrimmingSign(format.Get(), &sign))) {
      DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
      layout->SetTrimming(&trimming, sign.Get());
    }
  }
  if (st.tabular) {
    ComPtr<IDWriteTypography> typo;
    if (SUCCEEDED(factory_->CreateTypography(&typo))) {
      typo->AddFontFeature({DWRITE_FONT_FEATURE_TAG_TABULAR_FIGURES, 1});
      layout->SetTypography(typo.Get(), all);
    }
  }
  if (st.letterSpacing != 0) {
    ComPtr<IDWriteTextLayout1> l1;
    // The spacing goes after each character; the zeros are the leading space and the minimum
    // advance.
    if (SUCCEEDED(layout.As(&l1))) l1->SetCharacterSpacing(0, st.letterSpacing, 0, all);
  }
  return layout;
}

toolkit::TextMetrics DWriteText::measure(std::string_view text, const toolkit::TextStyle& style, float maxWidth) const {
  // A single line is measured with no width limit, so the result is its full natural width and not
  // the trimmed one. Other text is measured as it will wrap.
  ComPtr<IDWriteTextLayout> layout = newLayout(text, style, style.singleLine ? 0 : maxWidth);
  DWRITE_TEXT_METRICS tm{};
  if (!layout || FAILED(layout->GetMetrics(&tm))) return {};
  // Trailing spaces count towards the width, so text ending in a space measures wider than without
  // it.
  return {tm.widthIncludingTrailingWhitespace, tm.height};
}

IDWriteTextLayout* TextLayoutCache::get(const DWriteText& text, std::string_view s, const toolkit::TextStyle& style,
                                        float maxWidth, uint64_t frame) {
  std::string key = toolkit::textLayoutKey(s, style, maxWidth);
  auto it = layouts_.find(key);
  if (it != layouts_.end()) {
    // Marks the layout as used in this frame, which keeps endFrame() from erasing it.
    it->second.frame = frame;
    return it->second.layout.Get();
  }
  ComPtr<IDWriteTextLayout> l = text.newLayout(s, style, maxWidth);
  // A failure is not cached, so the next call with the same key tries again.
  if (!l) return nullptr;
  // Taken before the move below empties l. The cache keeps ownership, so the pointer is good only
  // until endFrame() erases the entry.
  IDWriteTextLayout* raw = l.Get();
  layouts_.emplace(std::move(key), Cached{std::move(l), frame});
  return raw;
}

void TextLayoutCache::endFrame(uint64_t frame) {
  for (auto it = layouts_.begin(); it != layouts_.end();) {
    // At the end of frame 10, an entry last used in 9 stays (10 < 10 is false) and one from 8 goes
    // (9 < 10). Adding to the stored frame avoids the wrap-around that frame - 1 would have at 0.
    it = it->second.frame + 1 < frame ? layouts_.erase(it) : std::next(it);
  }
}

void drawLayout(ID2D1RenderTarget* target, IDWriteTextLayout* layout, ID2D1Brush* brush, float x, float y,
                float visibleTop, float visibleBottom) {
  DWRITE_TEXT_METRICS tm{};
  // Only a layout that sticks out above or below pays for the per-run filter. One that fits, or
  // whose metrics cannot be read, is drawn whole by Direct2D.
  if (SUCCEEDED(layout->GetMetrics(&tm)) && (y + tm.top < visibleTop || y + tm.top + tm.height > visibleBottom)) {
    VisibleRuns runs(target, brush, visibleTop, visibleBottom);
    // Draw makes its callbacks before it returns, so the renderer can live on the stack.
    layout->Draw(nullptr, &runs, x, y);
    return;
  }
  target->DrawTextLayout(D2D1::Point2F(x, y), layout, brush, D2D1_DRAW_TEXT_OPTIONS_NONE);
}

}  // namespace platform::win32

// Text frames: layout of 20 KB of mixed Chinese and English in three balanced columns against
// Pango laying out the same text at the column width; layout and drawing of a 600 x 800 frame
// against Pango + cairo; a scroll step and a hit test on a 5,000-line frame against the 1 ms
// goal. Same fonts (Liberation Sans and WenQuanYi Zen Hei, from which the vector fonts are made),
// same pixel size and widths, in the same run.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "graphics/core/softdevice.h"
#include "graphics/core/workarena.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/glyphdraw.h"
#include "text/text_draw.h"
#include "text/text_layout.h"
#include "text/text_objects.h"

namespace {

std::string FontDir(const char* name) { return std::string(CV_FONT_DIR) + "/" + name; }

constexpr int kFontPixels = 16;
constexpr int kColumns = 3, kGap = 16;

// About 20 KB of UTF-16: English sentences and Chinese sentences in turn, in paragraphs.
std::vector<std::u16string> MixedParagraphs(size_t units) {
  const std::u16string english = u"The quick brown fox jumps over the lazy dog while the frames keep their lines. ";
  const std::u16string chinese = u"\u6587\u5B57\u6846\u4E2D\u7684\u4E2D\u6587\u6309\u5B57\u6298\u884C\uFF0C"
                                 u"\u6807\u70B9\u4E0D\u5728\u884C\u9996\u3002\u4E2D\u82F1\u6587\u6DF7\u6392\u3002";
  std::vector<std::u16string> out;
  size_t total = 0;
  while (total < units) {
    std::u16string p;
    for (int i = 0; i < 4; ++i) p += (i & 1) ? chinese : english;
    total += p.size();
    out.push_back(p);
  }
  return out;
}

std::string Utf8(const std::vector<std::u16string>& paragraphs) {
  std::string s;
  for (const std::u16string& p : paragraphs) {
    for (char16_t c : p) {
      if (c < 0x80) s += char(c);
      else if (c < 0x800) s += char(0xC0 | (c >> 6)), s += char(0x80 | (c & 0x3F));
      else s += char(0xE0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3F)), s += char(0x80 | (c & 0x3F));
    }
    s += '\n';
  }
  return s;
}

std::unique_ptr<ShapeTxtFRAME> Frame(int w, int h, const std::vector<std::u16string>& paragraphs, int columns) {
  auto f = std::make_unique<ShapeTxtFRAME>();
  f->Right = w * 8, f->Bottom = h * 8;
  f->PenLineType = 0;
  FrameTxtINFO* info = f->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* s = info->text->sections.AppendNew();
  s->columnCount = columns;
  s->gap = kGap;
  for (const std::u16string& p : paragraphs)
    s->paragraphs.AppendNew()->ReplaceText(0, 0, reinterpret_cast<const uint16_t*>(p.data()), int32_t(p.size()));
  return f;
}

PangoLayout* NewPangoLayout(cairo_t* cr, int width, const std::string& text) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* d = pango_font_description_from_string("Liberation Sans, WenQuanYi Zen Hei");
  pango_font_description_set_absolute_size(d, kFontPixels * PANGO_SCALE);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_width(layout, width * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_justify(layout, TRUE);
  pango_layout_set_text(layout, text.data(), int(text.size()));
  return layout;
}

void BM_TextFrames(benchmark::State& state) {
  SetFontFileNameHook(FontDir);
  InitWorkArena(kWorkArenaBytes);
  RegisterTextClasses();
  if (!LoadVectorFontDirectory()) {
    state.SkipWithError("font files missing");
    return;
  }
  const SorrelDocINFO& doc = PlayerDocInfo();
  for (auto _ : state) {
    const std::vector<std::u16string> text = MixedParagraphs(10240);
    const std::string utf8 = Utf8(text);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 600, 800);
    cairo_t* cr = cairo_create(surface);

    // Layout in three balanced columns.
    auto columns = Frame(600, 800, text, kColumns);
    const int columnWidth = (600 - 4 - (kColumns - 1) * kGap) / kColumns;
    const double ours = BestMs(5, [&] {
      columns->InvalidateLayout();
      benchmark::DoNotOptimize(LayoutTextFrame(*columns, doc));
    });
    const double peer = BestMs(5, [&] {
      PangoLayout* l = NewPangoLayout(cr, columnWidth, utf8);
      benchmark::DoNotOptimize(pango_layout_get_lines(l));
      g_object_unref(l);
    });
    std::printf("bench text_layout_3_columns ratio=%.2f ours=%.2fms peer=pango:%.2fms\n", peer / ours, ours, peer);

    // Layout and drawing of one 600 x 800 frame.
    platform::Surface pixels(600, 800, 0xFFFFFF);
    SoftDC dc(&pixels);
    auto page = Frame(600, 800, text, 1);
    const double oursDraw = BestMs(5, [&] {
      page->InvalidateLayout();
      page->Draw(&dc, 0, 0);
    });
    const double peerDraw = BestMs(5, [&] {
      PangoLayout* l = NewPangoLayout(cr, 600 - 4, utf8);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_move_to(cr, 2, 2);
      pango_cairo_show_layout(cr, l);
      cairo_surface_flush(surface);
      g_object_unref(l);
    });
    std::printf("bench text_layout_and_draw_600x800 ratio=%.2f ours=%.2fms peer=pango_cairo:%.2fms\n",
                peerDraw / oursDraw, oursDraw, peerDraw);

    // A scroll step and a hit test on a frame of 5,000 lines.
    std::vector<std::u16string> lines(5000, u"A line of its own \u4E2D\u6587");
    auto tall = Frame(400, 300, lines, 1);
    tall->TotalLines = LayoutTextFrame(*tall, doc);
    int step = 1;
    const double scroll = BestMs(50, [&] {
      if (!tall->ScrollToLine(step, false)) step = -step, tall->ScrollToLine(step, false);
    });
    std::printf("bench text_scroll_step_5000_lines ratio=%.2f ours=%.4fms peer=goal:1.0000ms\n", 1.0 / scroll, scroll);
    tall->ScrollToLine(2500, true);
    TextHIT hit;
    const double hitMs = BestMs(50, [&] { benchmark::DoNotOptimize(HitTestFrameText(*tall, doc, 50, 150, &hit)); });
    std::printf("bench text_hit_test_5000_lines ratio=%.2f ours=%.4fms peer=goal:1.0000ms\n", 1.0 / hitMs, hitMs);

    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}
BENCHMARK(BM_TextFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

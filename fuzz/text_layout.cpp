// Laying out and drawing a text frame of random token streams. The first byte is the column
// count (0-3 -> 1-4), the scroll bar (bit 2), vertical text (bit 3) and the drawing of paragraph
// marks and justification gaps (bit 4), the second the frame's width in 4-pixel steps; the rest splits at every
// unit 0xFFFF into paragraphs, each validated as the title reader does before it is laid out,
// drawn into a small surface, scrolled and hit-tested. With CV_FONT_DIR naming a folder of the
// generated font files the glyphs are drawn from them; without, only the layout is real.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/core/softdevice.h"
#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/vectorfont.h"
#include "text/text_draw.h"
#include "text/text_layout.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

// libhyphen loses a few bytes while it reads pattern files of two levels; the leak is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhyphen.so\n"; }

namespace {

std::string InFontDir(const char* name) { return std::string(std::getenv("CV_FONT_DIR")) + "/" + name; }

bool LoadFonts() {
  if (!std::getenv("CV_FONT_DIR")) return false;
  SetFontFileNameHook(InFontDir);
  return LoadVectorFontDirectory() == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool fonts = LoadFonts();
  (void)fonts;
  if (size < 2) return 0;
  const int columns = (data[0] & 3) + 1;
  const int width = 8 + data[1] * 4;
  std::vector<uint16_t> units((size - 2) / 2);
  if (!units.empty()) std::memcpy(units.data(), data + 2, units.size() * 2);
  ShapeTxtFRAME frame;
  frame.Left = 0, frame.Top = 0, frame.Right = width * 8, frame.Bottom = 120 * 8;
  frame.ScrollBar = data[0] & 4;
  if (data[0] & 8) frame.Info.FrameFlag |= FrameINFO::kVerticalText;
  FrameTxtINFO* info = frame.EnsureTextInfo(0);
  if (!info) return 0;
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* section = info->text->sections.AppendNew();
  section->columnCount = columns;
  section->gap = 6;
  size_t from = 0;
  for (size_t i = 0; i <= units.size(); ++i) {
    if (i < units.size() && units[i] != 0xFFFF) continue;
    const uint16_t* p = units.data() + from;
    const size_t n = i - from;
    from = i + 1;
    if (ValidateParagraphUnits(p, 0, n) != ParaDAMAGE::kNone) continue;
    section->paragraphs.AppendNew()->ReplaceText(0, 0, p, int32_t(n));
  }
  platform::Surface surface(width + 4, 124, 0xFFFFFF);
  SoftDC dc(&surface);
  frame.Draw(&dc, 0, 0);
  frame.Draw(&dc, 1, 0);
  frame.ScrollToLine(3, false);
  frame.ScrollToLine(frame.LineAtBottom(), true);
  frame.ScrollToLine(frame.LineOnePageUp(), true);
  frame.Draw(&dc, 0, 0);
  if (data[0] & 16) {
    TextDrawCTX ctx;
    ctx.dc = &dc;
    ctx.flags = kTextDrawAlways | kTextDrawMarks | kTextDrawJustifyGaps;
    DrawTextFrame(ctx, frame, PlayerDocInfo());
  }
  TextHIT hit;
  for (int y = 0; y < 120; y += 7) HitTestFrameText(frame, PlayerDocInfo(), width / 2, y, &hit);
  return 0;
}

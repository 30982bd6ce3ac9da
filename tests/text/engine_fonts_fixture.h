#pragma once
// What the text engine's layout and drawing tests share: the units of a text, and a test that
// runs with the engine's vector fonts, generated at build time into the program's folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "graphics/gdi/glyphdraw.h"
#include "graphics/gdi/vectorfont.h"
#include "text/inline_items.h"
#include "text/text_objects.h"
#include "text/token_stream.h"

namespace text_tests {

using Units = std::vector<uint16_t>;

inline const std::string& GeneratedFolder() {
  static const std::string folder = std::string(CV_BINARY_DIR) + "/player";
  return folder;
}
inline std::string InGenerated(const char* name) { return GeneratedFolder() + "/" + name; }

// The units of an ASCII text.
inline Units U(const char* s) {
  Units u;
  for (; *s; ++s) u.push_back(uint16_t(uint8_t(*s)));
  return u;
}

// n words of running text ("longer word word longer ..."), each followed by a space.
inline Units Words(int n) {
  Units u;
  for (int i = 0; i < n; ++i) {
    const Units w = U(i % 3 ? "word " : "longer ");
    u.insert(u.end(), w.begin(), w.end());
  }
  return u;
}

// A picture box field anchored at `code` (its placement), w x h with no margins, naming a picture
// that does not exist.
// A picture box field of anchor `code` with its stored values (B0-B8) and picture name.
inline Units PictureBoxField(uint16_t code, std::initializer_list<int32_t> values, const char* name) {
  Units t = {kGroupField, kFieldPictureBox, code};
  for (int32_t v : values) {
    uint16_t u[2];
    EncodeTokenValues(u, &v, 1);
    t.push_back(u[0]);
    t.push_back(u[1]);
  }
  t.push_back(kGroupSeparator);
  for (; *name; ++name) t.push_back(uint16_t(uint8_t(*name)));
  t.push_back(kGroupEnd);
  return t;
}
inline Units AnchoredPictureBox(uint16_t code, int32_t w, int32_t h) {
  return PictureBoxField(code, {2, 0x4000, w, h, 0, 0, 0, 0, 0x4000}, "none.bmp");
}

// A paragraph of a test frame: its units and its attribute units.
struct FramePARA {
  Units text;
  Units attributes;
};

// A frame of the pixel rectangle (0, 0, w, h) holding one section of `columns` columns (10
// apart) with the paragraphs.
inline std::unique_ptr<ShapeTxtFRAME> SectionFrame(int w, int h, const std::vector<FramePARA>& paragraphs,
                                                   int columns = 1, uint32_t sectionFlags = ParaSECTION::kEqualColumns) {
  auto f = std::make_unique<ShapeTxtFRAME>();
  f->Left = 0, f->Top = 0, f->Right = w * 8, f->Bottom = h * 8;
  f->PenLineType = 0;
  FrameTxtINFO* info = f->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* s = info->text->sections.AppendNew();
  s->columnCount = columns;
  s->gap = 10;
  s->flags = sectionFlags;
  for (const FramePARA& p : paragraphs) {
    ParaGRAPH* g = s->paragraphs.AppendNew();
    g->ReplaceText(0, 0, p.text.data(), int32_t(p.text.size()));
    if (!p.attributes.empty()) g->SetAttributeUnits(p.attributes.data(), int32_t(p.attributes.size()));
  }
  return f;
}

// A test with the engine's fonts loaded; it skips when the font files were not generated.
class EngineFontsTEST : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(GeneratedFolder() + "/westfont.vct")) GTEST_SKIP() << "font files not generated";
    SetFontFileNameHook(InGenerated);
    ASSERT_EQ(LoadVectorFontDirectory(), 1);
    ForgetGlyphCache();
  }
  void TearDown() override {
    FreeVectorFontDirectory();
    SetFontFileNameHook(nullptr);
  }
};

}  // namespace text_tests

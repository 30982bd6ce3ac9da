// The system font provider's Western ids, advances and kerning against fontTools' own reading of
// the same font files (OS/2 PANOSE, hmtx, kern), which shares no code with FreeType.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include <unistd.h>
#include <vector>

#include "graphics/gdi/fontid.h"
#include "text/charset_driver.h"
#include "text/system_fonts.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

// What fontTools reads from one face: PANOSE, units per em, advances of the codes asked for and
// the pairs of the first kerning subtable, by character code.
struct FONTTOOLS_READING {
  bool ok = false;
  uint8_t panose[10] = {};
  int unitsPerEm = 0;
  std::map<uint32_t, int> advances;
  std::map<std::pair<uint32_t, uint32_t>, int> kerning;
};

constexpr const char* kScript = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True)
p = f['OS/2'].panose
print('panose', p.bFamilyType, p.bSerifStyle, p.bWeight, p.bProportion, p.bContrast, p.bStrokeVariation,
      p.bArmStyle, p.bLetterForm, p.bMidline, p.bXHeight)
print('upem', f['head'].unitsPerEm)
cmap = f.getBestCmap()
hmtx = f['hmtx']
for c in range(32, 127):
    if c in cmap:
        print('adv', c, hmtx[cmap[c]][0])
if 'kern' in f:
    byName = {}
    for c in range(32, 128):
        if c in cmap:
            byName.setdefault(cmap[c], []).append(c)
    for (l, r), v in f['kern'].kernTables[0].kernTable.items():
        for a in byName.get(l, []):
            for b in byName.get(r, []):
                print('kern', a, b, v)
)";

// Debian's own interpreter, where python3-fonttools is installed.
std::string Python() { return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

FONTTOOLS_READING ReadWithFontTools(const std::string& file, int index) {
  FONTTOOLS_READING out;
  const fs::path script = fs::temp_directory_path() / ("cv_fonttools_" + std::to_string(getpid()) + ".py");
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fputs(kScript, f);
    std::fclose(f);
  }
  const std::string cmd = Python() + " '" + script.string() + "' '" + file + "' " + std::to_string(index) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "panose") {
      for (uint8_t& d : out.panose) {
        int v = 0;
        in >> v;
        d = uint8_t(v);
      }
      out.ok = bool(in);
    } else if (tag == "upem") {
      in >> out.unitsPerEm;
    } else if (tag == "adv") {
      uint32_t c = 0;
      int v = 0;
      in >> c >> v;
      out.advances[c] = v;
    } else if (tag == "kern") {
      uint32_t a = 0, b = 0;
      int v = 0;
      in >> a >> b >> v;
      out.kerning[{a, b}] = v;
    }
  }
  const int status = pclose(p);
  fs::remove(script);
  out.ok = out.ok && status == 0 && out.unitsPerEm > 0;
  return out;
}

bool FontToolsPresent() { return std::system((Python() + " -c 'import fontTools' >/dev/null 2>&1").c_str()) == 0; }

// Design units at an em of 256 pixels, rounded half up as FreeType's 26.6 advances are.
int At256(int units, int unitsPerEm) { return int(std::floor(double(units) * 256.0 / unitsPerEm + 0.5)); }

}  // namespace

TEST(SystemFontsFontTools, WesternIdsAdvancesAndKerningAgreeWithFontTools) {
  if (!fs::exists(kSerif)) GTEST_SKIP() << "fonts-liberation is not installed (scripts/setup)";
  if (!FontToolsPresent()) GTEST_SKIP() << "python3-fonttools is not installed (scripts/setup)";
  ASSERT_EQ(UseBuiltinCharsetDriver(936), 1);
  InitSystemFonts(std::string());
  int faces = 0, kerned = 0;
  for (const char* name : {"Times New Roman", "Times New Roman Bold", "Arial", "Arial Italic", "Courier New",
                           "Arial Narrow", "Helvetica", "Bookman Old Style", "Century Schoolbook"}) {
    const SystemFontENTRY* e = nullptr;
    for (const SystemFontENTRY& x : SystemFontTable())
      if (std::strcmp(x.displayName, name) == 0) e = &x;
    if (!e) continue;
    const FONTTOOLS_READING ft = ReadWithFontTools(e->file, e->faceIndex);
    ASSERT_TRUE(ft.ok) << e->file;
    ++faces;
    // The id: GetFontIdFromPanose of the file's own PANOSE, with the name's hash.
    EXPECT_EQ(e->fontId, GetFontIdFromPanose(ft.panose) + (FontNameHash(e->displayName) & 3) + 1) << name;
    TextATTRIBUTES a;
    a.charWidth = a.charHeight = 256;
    for (const auto& [code, units] : ft.advances) {
      const int want = e->IsFixedPitch() ? At256(ft.advances.at('X'), ft.unitsPerEm) : At256(units, ft.unitsPerEm);
      EXPECT_EQ(GdiCharMetrics(e, code, &a), want) << name << " " << char(code);
    }
    // Every pair the provider keeps is the file's.
    for (uint32_t x = 32; x < 128; ++x)
      for (uint32_t y = 32; y < 128; ++y) {
        const int ours = GdiKerningPairs(e, x, y, &a);
        if (ours == 0) continue;
        ++kerned;
        auto it = ft.kerning.find({x, y});
        ASSERT_NE(it, ft.kerning.end()) << name << " " << char(x) << char(y);
        EXPECT_EQ(ours, std::lround(double(it->second) * 256.0 / ft.unitsPerEm)) << name << " " << char(x) << char(y);
      }
  }
  EXPECT_GE(faces, 3);
  EXPECT_GT(kerned, 0);
  FreeSystemFontLists();
}

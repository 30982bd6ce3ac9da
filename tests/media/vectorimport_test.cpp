#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gdi/dotfont.h"
#include "graphics/gdi/vectorfont.h"
#include "graphics/gdi/windc.h"
#include "media/rasterimport.h"
#include "media/vector/epsrender.h"
#include "media/vector/vectorreaders.h"
#include "media/vectorimport.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "text/colour_record.h"

namespace {

std::string Temp(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("cv_vec_" + std::to_string(getpid()) + "_" + name)).string();
}
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A picture drawn by DrawVectorPicture into a white w x h bitmap.
platform::Surface Draw(const std::string& path, int32_t index, int w, int h, int32_t* result) {
  HBITMAP bitmap = CreateBitmap(w, h, 1, 32, nullptr);
  {
    MemoryDC memory(nullptr, bitmap);
    PatBlt(memory, 0, 0, w, h, WHITENESS);
    WinDC context(memory, 1);
    *result = DrawVectorPicture(&context, RECT{0, 0, w, h}, index, path, nullptr);
  }
  platform::Surface s = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  return s;
}

// A minimal DXF of entities given as group code / value lines.
std::string Dxf(const std::string& entities, const std::string& blocks = "") {
  std::string s = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n";
  if (!blocks.empty()) s += "0\nSECTION\n2\nBLOCKS\n" + blocks + "0\nENDSEC\n";
  return s + "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

TEST(VectorImport, DriverIndexesAndThePenOfTheDefaultScale) {
  SetVectorOutputDefault();
  const std::string path = Temp("line.dxf");
  WriteText(path, Dxf("0\nLINE\n10\n0\n20\n0\n11\n9.99\n21\n4.99\n"));
  ASSERT_EQ(LoadVectorDriver(kVectorDriverDxf), kLoadVectorOk);
  EXPECT_EQ(LoadVectorDriver(0x10004), kLoadVectorFailed);
  EXPECT_EQ(LoadVectorDriver(0xFFFF), kLoadVectorFailed);
  EXPECT_EQ(LoadedVectorDriver(), kVectorDriverDxf);  // kept
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_EQ(RunVectorDriver(nullptr, kVectorDriverDxf, path, f, 0), 0);
  std::fclose(f);
  EXPECT_EQ(CurrentPenWidth(), 847);
  VectorDESC* d = CurrentVectorDesc();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->left, 0);
  EXPECT_EQ(d->right, 999);
  EXPECT_EQ(d->top, 499);  // y up: the top is the largest y
  EXPECT_EQ(d->bottom, 0);
  EXPECT_EQ(d->unitsPerInch, 2540);  // hundredths of a millimetre
  EXPECT_EQ(ScaleDriverWidth(0), 0);
  EXPECT_EQ(ScaleDriverWidth(1), 100);  // 1/2540 inch at 254000 per inch
  SetImportOutput(0, 10, nullptr, 1, 0);
  EXPECT_EQ(ScaleDriverWidth(1), 1);  // below 1 becomes 1
  d->Close(d);
  SetVectorOutputDefault();
  std::filesystem::remove(path);
}

TEST(VectorImport, BoxOfAThousandByFiveHundredScalesByAFifthInto200By100) {
  // The box (0, 0, 999, 499): lines along its bottom and top, a small circle in the middle.
  const std::string path = Temp("box.dxf");
  WriteText(path, Dxf("0\nLINE\n10\n0\n20\n0\n11\n9.99\n21\n0\n0\nLINE\n10\n0\n20\n4.99\n11\n9.99\n21\n4.99\n"
                      "0\nCIRCLE\n10\n5\n20\n2.5\n40\n0.2\n"));
  SetImportOutput(0, 96, nullptr, 1, 0);
  int32_t result = -9;
  const platform::Surface s = Draw(path, kVectorDriverDxf, 200, 100, &result);
  SetVectorOutputDefault();
  ASSERT_EQ(result, 0);
  // x' = 0.2 x, y' = 99.8 - 0.2 y: the top line on row 0 across the width, the circle of
  // radius 4 about (100, 49.8).
  int top = 0;
  for (int x = 0; x < 200; ++x) top += s.at(x, 0) != 0xFFFFFFu;
  EXPECT_GT(top, 195);
  int n = 0;
  double sx = 0, sy = 0;
  for (int y = 10; y < 90; ++y)
    for (int x = 0; x < 200; ++x)
      if (s.at(x, y) != 0xFFFFFFu) sx += x, sy += y, ++n;
  ASSERT_GT(n, 10);
  EXPECT_NEAR(sx / n, 100, 1);
  EXPECT_NEAR(sy / n, 49.8, 1);
  EXPECT_EQ(s.at(100, 50), 0xFFFFFFu);  // inside the ring
  std::filesystem::remove(path);
}

TEST(VectorImport, ColoursPassThroughThePlatesConverter) {
  SetImportOutput(2, kDefaultImportScale, nullptr, 1, 0);
  ColorRECORD red;
  RGBToColorRecord(0x0000FF, &red);  // Windows order
  EXPECT_EQ(ConvertImportColour(0xFF0000), ColorRecordPlateM(red));
  SetVectorOutputDefault();
  EXPECT_EQ(ConvertImportColour(0xFF0000), 0xFF0000u);
}

TEST(VectorImport, SearchFolderAndTheForeignFileFallback) {
  SetFilterSearchFolder("C:\\pictures\\old\\name.dxf");
  EXPECT_EQ(FilterSearchFolder(), "C:\\pictures\\old\\");
  SetFilterSearchFolder("nofolder.dxf");
  EXPECT_EQ(FilterSearchFolder(), "");
  const std::string folder = Temp("search");
  std::filesystem::create_directories(folder);
  WriteText(folder + "/found.dxf", Dxf("0\nPOINT\n10\n1\n20\n1\n"));
  SetImportOutput(0, 96, (folder + "\\x").c_str(), 1, 0);
  std::string path = "D:\\elsewhere\\found.dxf";
  FILE* f = OpenPictureStream(&path);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(path, folder + "/found.dxf");
  // A TIFF is foreign to every vector driver: the first raster reader (TIFF) draws it.
  const std::string bmp = folder + "/red.tif";
  if (!Have("convert") || std::system(("convert -size 4x4 xc:red -type TrueColor " + bmp + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "ImageMagick makes the TIFF";
  for (int32_t index : {kVectorDriverDxf, kVectorDriverHpgl2, kVectorDriverEps, kVectorDriverAdiPlot}) {
    int32_t result = -9;
    const platform::Surface s = Draw(bmp, index, 20, 20, &result);
    EXPECT_EQ(result, 0) << index;
    EXPECT_EQ(s.at(10, 10), 0xFF0000u) << index;
  }
  SetVectorOutputDefault();
  std::filesystem::remove_all(folder);
}

// ---- DXF against ezdxf --------------------------------------------------------------------------

TEST(VectorImport, DxfGeometryAgreesWithEzdxf) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  const std::string dxf = Temp("ezdxf.dxf"), box = Temp("ezdxf_box.txt"), script = Temp("ezdxf.py");
  WriteText(script, R"(import sys, ezdxf, ezdxf.bbox
doc = ezdxf.new('R2010')
doc.header['$INSUNITS'] = 4
msp = doc.modelspace()
msp.add_line((10, 10), (200, 40), dxfattribs={'color': 1})
msp.add_circle((120, 120), 30)
msp.add_arc((60, 150), 25, 30, 200)
msp.add_lwpolyline([(220, 20), (300, 60), (260, 140)], close=True)
block = doc.blocks.new('MARK')
block.add_line((0, 0), (10, 0))
block.add_line((0, 0), (0, 10))
msp.add_blockref('MARK', (320, 180), dxfattribs={'xscale': 2, 'yscale': 2, 'rotation': 90})
doc.saveas(sys.argv[1])
extents = ezdxf.bbox.extents(ezdxf.readfile(sys.argv[1]).modelspace())
open(sys.argv[2], 'w').write('%f %f %f %f' % (extents.extmin.x, extents.extmin.y, extents.extmax.x, extents.extmax.y))
)");
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + dxf + " " + box).c_str()), 0);
  double x0, y0, x1, y1;
  std::istringstream(ReadText(box)) >> x0 >> y0 >> x1 >> y1;
  VectorPICTURE picture;
  double perInch = 0;
  ASSERT_TRUE(ReadDxfPicture(ReadText(dxf), &picture, &perInch));
  EXPECT_DOUBLE_EQ(perInch, 25.4);
  int32_t l, t, r, b;
  ASSERT_TRUE(picture.Box(&l, &t, &r, &b));
  // Hundredths of a unit; the flattened circles and arcs lie within half a unit of ezdxf's.
  EXPECT_NEAR(l / 100.0, x0, 0.5);
  EXPECT_NEAR(b / 100.0, y0, 0.5);
  EXPECT_NEAR(r / 100.0, x1, 0.5);
  EXPECT_NEAR(t / 100.0, y1, 0.5);
  ASSERT_GE(picture.Figures().size(), 6u);
  const VectorFIGURE& line = picture.Figures()[0];
  EXPECT_EQ(line.colour, 0xFF0000u);
  EXPECT_EQ(line.points[0].x, 1000);
  EXPECT_EQ(line.points[1].y, 4000);
  // The block turned by 90 degrees and doubled: its x arm runs up from (320, 180) to (320, 200).
  const VectorFIGURE& arm = picture.Figures()[picture.Figures().size() - 2];
  EXPECT_EQ(arm.points[0].x, 32000);
  EXPECT_EQ(arm.points[1].x, 32000);
  EXPECT_EQ(arm.points[1].y, 20000);
  for (const auto& p : {dxf, box, script}) std::filesystem::remove(p);
}

TEST(VectorImport, DxfTextAndDamagedFiles) {
  VectorPICTURE picture;
  ASSERT_TRUE(ReadDxfPicture(Dxf("0\nTEXT\n10\n5\n20\n6\n40\n2.5\n1\nHello\n"), &picture, nullptr));
  ASSERT_EQ(picture.Labels().size(), 1u);
  EXPECT_EQ(picture.Labels()[0].text, "Hello");
  EXPECT_EQ(picture.Labels()[0].height, 250);
  // A block that inserts itself ends at the depth limit; foreign text is refused.
  VectorPICTURE loop;
  EXPECT_TRUE(ReadDxfPicture(Dxf("0\nINSERT\n2\nA\n10\n0\n20\n0\n",
                                 "0\nBLOCK\n2\nA\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nINSERT\n2\nA\n10\n1\n20\n1\n0\nENDBLK\n"),
                             &loop, nullptr));
  EXPECT_EQ(loop.Figures().size(), 8u);
  // Numbers far outside any range (a colour of 10^12, coordinates of 10^300) are held within it.
  VectorPICTURE wild;
  ASSERT_TRUE(ReadDxfPicture(Dxf("0\nLINE\n62\n1e12\n10\n1e300\n20\n-1e300\n11\n0\n21\n0\n70\n-1e15\n"), &wild, nullptr));
  ASSERT_EQ(wild.Figures().size(), 1u);
  EXPECT_EQ(wild.Figures()[0].colour, 0u);
  EXPECT_EQ(wild.Figures()[0].points[0].x, 1000000000);
  EXPECT_FALSE(ReadDxfPicture("%!PS-Adobe-3.0\n", &picture, nullptr));
  EXPECT_FALSE(ReadDxfPicture("", &picture, nullptr));
}

// ---- HPGL/2 ------------------------------------------------------------------------------------

TEST(VectorImport, HpglInstructionsGiveTheirGeometry) {
  VectorPICTURE picture;
  ASSERT_TRUE(ReadHpglPicture("\x1b%-1BIN;SP2;PU0,0;PD1016,0,1016,1016;PU;PA2032,2032;CI508;SP3;PR100,0;EA2540,2540;"
                              "PU0,3000;PM0;PD400,3000,200,3400;PM2;FP;LBplot\x03;",
                              &picture));
  const auto& f = picture.Figures();
  ASSERT_GE(f.size(), 4u);
  EXPECT_EQ(f[0].colour, 0xFF0000u);  // pen 2
  ASSERT_EQ(f[0].points.size(), 3u);
  EXPECT_EQ(f[0].points[2].x, 1016);
  EXPECT_EQ(f[0].points[2].y, 1016);
  // The circle about (2032, 2032) of radius 508.
  int32_t minX = INT32_MAX, maxX = INT32_MIN;
  for (const POINT& p : f[1].points) minX = std::min<int32_t>(minX, p.x), maxX = std::max<int32_t>(maxX, p.x);
  EXPECT_EQ(minX, 2032 - 508);
  EXPECT_EQ(maxX, 2032 + 508);
  // The rectangle from the current point (2132, 2032) to (2540, 2540), pen 3.
  EXPECT_EQ(f[2].colour, 0x00FF00u);
  EXPECT_EQ(f[2].points[0].x, 2132);
  EXPECT_EQ(f[2].points[2].y, 2540);
  EXPECT_TRUE(f[3].filled);
  ASSERT_EQ(picture.Labels().size(), 1u);
  EXPECT_EQ(picture.Labels()[0].text, "plot");
  EXPECT_FALSE(ReadHpglPicture("0\nSECTION\n", &picture));
}

TEST(VectorImport, HpglUserUnitsMapOntoTheScalingPoints) {
  struct Case {
    const char* name;
    std::string plot;
    POINT first, second;  // the two ends of the line, in plotter units
  };
  const Case cases[] = {
      // The user box (0..100, 0..100) stretched onto P1 (0, 0), P2 (4000, 2000).
      {"stretched", "IN;IP0,0,4000,2000;SC0,100,0,100;PU0,0;PD100,100;", {0, 0}, {4000, 2000}},
      // The same box kept square: 20 units each, the x room left over split at 50 per cent.
      {"square", "IN;IP0,0,4000,2000;SC0,100,0,100,1;PU0,0;PD100,100;", {1000, 0}, {3000, 2000}},
      {"square at the left", "IN;IP0,0,4000,2000;SC0,100,0,100,1,0,0;PU0,0;PD100,100;", {0, 0}, {2000, 2000}},
      // Point factors: 10 and 20 plotter units per user unit from P1 at (500, 500).
      {"point factors", "IN;IP500,500,4000,4000;SC0,10,0,20,2;PU0,0;PD10,10;", {500, 500}, {600, 700}},
      // Relative moves scale without the offset; SC without numbers goes back to plotter units.
      {"relative", "IN;IP0,0,1000,1000;SC0,10,0,10;PU1,1;PD;PR2,3;", {100, 100}, {300, 400}},
      {"scaling off", "IN;IP0,0,1000,1000;SC0,10,0,10;SC;PU1,1;PD2,3;", {1, 1}, {2, 3}},
      // IP with one point moves P2 along with it.
      {"moved P1", "IN;IP0,0,1000,1000;IP100,100;SC0,10,0,10;PU0,0;PD10,10;", {100, 100}, {1100, 1100}},
  };
  for (const Case& c : cases) {
    VectorPICTURE picture;
    ASSERT_TRUE(ReadHpglPicture(c.plot, &picture)) << c.name;
    const VectorFIGURE* line = nullptr;
    for (const VectorFIGURE& f : picture.Figures())
      if (f.points.size() >= 2) line = &f;
    ASSERT_NE(line, nullptr) << c.name;
    EXPECT_EQ(line->points.front().x, c.first.x) << c.name;
    EXPECT_EQ(line->points.front().y, c.first.y) << c.name;
    EXPECT_EQ(line->points.back().x, c.second.x) << c.name;
    EXPECT_EQ(line->points.back().y, c.second.y) << c.name;
  }
  // A circle's radius is in user units along x.
  VectorPICTURE circle;
  ASSERT_TRUE(ReadHpglPicture("IN;IP0,0,1000,500;SC0,10,0,10;PU5,5;CI2;", &circle));
  ASSERT_EQ(circle.Figures().size(), 1u);
  int32_t minX = INT32_MAX, maxX = INT32_MIN;
  for (const POINT& p : circle.Figures()[0].points) minX = std::min<int32_t>(minX, p.x), maxX = std::max<int32_t>(maxX, p.x);
  EXPECT_EQ(minX, 300);
  EXPECT_EQ(maxX, 700);
}

struct Hp2xxCASE {
  const char* name;
  const char* plot;
};

class HpglAgainstHp2xx : public ::testing::TestWithParam<Hp2xxCASE> {};

TEST_P(HpglAgainstHp2xx, EdgesLieWhereOurReadingPutsThem) {
  if (!Have("hp2xx")) GTEST_SKIP() << "hp2xx is not installed";
  // A square outline between two corner marks: hp2xx scales the plot to its picture, so the
  // square's edges lie where our reading puts them, a quarter and three quarters of the way.
  const std::string plt = Temp(std::string(GetParam().name) + ".plt"), out = Temp(GetParam().name);
  const std::string plot = GetParam().plot;
  WriteText(plt, plot);
  VectorPICTURE picture;
  ASSERT_TRUE(ReadHpglPicture(plot, &picture));
  int32_t l, t, r, b;
  ASSERT_TRUE(picture.Box(&l, &t, &r, &b));
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 4000);
  EXPECT_EQ(t, 4000);
  EXPECT_EQ(b, 0);
  ASSERT_EQ(std::system(("hp2xx -q -m pbm -f " + out + ".pbm " + plt + " >/dev/null 2>&1").c_str()), 0);
  platform::Surface reference;
  // pbm to png through ImageMagick when it is there.
  if (!Have("convert") || std::system(("convert " + out + ".pbm " + out + ".png >/dev/null 2>&1").c_str()) != 0 ||
      !platform::LoadPng(out + ".png", &reference))
    GTEST_SKIP() << "ImageMagick cannot read hp2xx's picture";
  std::vector<int> edges;
  const int midX = reference.width() / 2;
  for (int y = 0; y < reference.height(); ++y)
    if ((reference.at(midX, y) & 0xFFFFFF) == 0 && (edges.empty() || y > edges.back() + 1)) edges.push_back(y);
  ASSERT_EQ(edges.size(), 2u);
  const double h = reference.height() - 1;
  // hp2xx's rows run down, the plot's y up: the edges at 3000 and 1000 of 4000.
  EXPECT_NEAR(edges[0] / h, 1 - double(picture.Figures()[2].points[2].y) / t, 0.01);
  EXPECT_NEAR(edges[1] / h, 1 - double(picture.Figures()[2].points[0].y) / t, 0.01);
  EXPECT_EQ(picture.Figures()[2].points[2].y, 3000);
  EXPECT_EQ(picture.Figures()[2].points[0].y, 1000);
  for (const auto& p : {plt, out + ".pbm", out + ".png"}) std::filesystem::remove(p);
}

INSTANTIATE_TEST_SUITE_P(
    VectorImport, HpglAgainstHp2xx,
    ::testing::Values(Hp2xxCASE{"plotter_units", "IN;SP1;PU0,0;PD;PR40,0,0,40,-40,0,0,-40;PA;PU4000,4000;PD;"
                                                 "PR-40,0,0,-40,40,0,0,40;PA;PU1000,1000;EA3000,3000;"},
                      // The same plot in user units of a hundredth of the scaling points' span.
                      Hp2xxCASE{"user_units", "IN;IP0,0,4000,4000;SC0,100,0,100;SP1;PU0,0;PD;PR1,0,0,1,-1,0,0,-1;PA;"
                                              "PU100,100;PD;PR-1,0,0,-1,1,0,0,1;PA;PU25,25;EA75,75;"}),
    [](const auto& info) { return std::string(info.param.name); });

std::string InGeneratedFonts(const char* name) { return std::string(CV_BINARY_DIR) + "/player/" + name; }

TEST(VectorImport, LabelsOfDxfAndHpglAreDrawnOnThePage) {
  // Labels are drawn with the engine's vector fonts, which the player loads at its start.
  if (!std::filesystem::exists(InGeneratedFonts("westfont.vct"))) GTEST_SKIP() << "font files not generated";
  SetFontFileNameHook(InGeneratedFonts);
  ASSERT_EQ(LoadVectorFontDirectory(), 1);
  struct FontsLOADED {
    ~FontsLOADED() {
      FreeVectorFontDirectory();
      SetFontFileNameHook(nullptr);
    }
  } loaded;
  // A line along the bottom, a dot at the top and a label above the line; the same file
  // without the label draws nothing where the label goes.
  struct Case {
    const char* name;
    int32_t index;
    std::string withLabel, without;
  };
  const std::string frame = "0\nLINE\n10\n0\n20\n0\n11\n40\n21\n0\n0\nPOINT\n10\n1\n20\n30\n";
  const Case cases[] = {
      {"dxf", kVectorDriverDxf, Dxf(frame + "0\nTEXT\n10\n1\n20\n3\n40\n3\n1\nHELLO\n"), Dxf(frame)},
      {"hpgl", kVectorDriverHpgl2, "IN;SP1;PU0,0;PD4000,0;PU;PU400,400;SI0.5,0.8;LBHELLO\x03;PU400,3000;PD400,3000;",
       "IN;SP1;PU0,0;PD4000,0;PU;PU400,3000;PD400,3000;"},
  };
  for (const Case& c : cases) {
    const std::string a = Temp(std::string(c.name) + "_label"), b = Temp(std::string(c.name) + "_plain");
    WriteText(a, c.withLabel);
    WriteText(b, c.without);
    SetImportOutput(0, 96, nullptr, 1, 0);
    int32_t ra = -9, rb = -9;
    const platform::Surface with = Draw(a, c.index, 400, 300, &ra), plain = Draw(b, c.index, 400, 300, &rb);
    SetVectorOutputDefault();
    ASSERT_EQ(ra, 0) << c.name;
    ASSERT_EQ(rb, 0) << c.name;
    // Ink that only the label makes.
    int only = 0, left = INT32_MAX, right = INT32_MIN;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if (with.at(x, y) != 0xFFFFFFu && plain.at(x, y) == 0xFFFFFFu)
          ++only, left = std::min(left, x), right = std::max(right, x);
    ASSERT_GT(only, 40) << c.name;
    // Five letters take some of the width from near the left, not the whole of it.
    EXPECT_LT(left, 100) << c.name;
    EXPECT_GT(right - left, 40) << c.name;
    EXPECT_LT(right, 390) << c.name;
    std::filesystem::remove(a);
    std::filesystem::remove(b);
  }
}

// ---- EPS through Ghostscript --------------------------------------------------------------------

constexpr const char* kEps = R"(%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 10 20 154 92
1 0 0 setrgbcolor 20 30 60 50 rectfill
0 0 1 setrgbcolor 120 56 24 0 360 arc fill
%%EOF
)";

TEST(VectorImport, EpsAgreesWithGhostscriptsOwnPicture) {
  if (!Have("gs")) GTEST_SKIP() << "ghostscript is not installed";
  const std::string eps = Temp("shapes.eps"), png = Temp("shapes.png");
  WriteText(eps, kEps);
  // 144 x 72 points at 96 pixels per inch: 192 x 96 pixels.
  DecodedPIXELS ours;
  ASSERT_TRUE(RenderVectorPictureFile(eps, kVectorDriverEps, 0, 0, &ours));
  EXPECT_EQ(ours.width, 192);
  EXPECT_EQ(ours.height, 96);
  ASSERT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r96 -sOutputFile=" + png + " " + eps +
                         " >/dev/null 2>&1").c_str()),
            0);
  platform::Surface reference;
  ASSERT_TRUE(platform::LoadPng(png, &reference));
  ASSERT_EQ(reference.width(), ours.width);
  ASSERT_EQ(reference.height(), ours.height);
  int both = 0, either = 0;
  for (int y = 0; y < ours.height; ++y)
    for (int x = 0; x < ours.width; ++x) {
      const bool a = (ours.pixels[size_t(y) * ours.width + x] & 0xFFFFFF) != 0xFFFFFF;
      const bool c = (reference.at(x, y) & 0xFFFFFF) != 0xFFFFFF;
      both += a && c;
      either += a || c;
    }
  ASSERT_GT(either, 0);
  EXPECT_GE(double(both) / either, 0.95);
  EXPECT_EQ(ours.pixels[size_t(40) * ours.width + 40], 0xFF0000u);
  EXPECT_EQ(ours.pixels[size_t(48) * ours.width + 147], 0x0000FFu);
  std::filesystem::remove(eps);
  std::filesystem::remove(png);
}

TEST(VectorImport, EpsRunsSafeWithinItsLimits) {
  if (!Have("gs")) GTEST_SKIP() << "ghostscript is not installed";
  const std::string folder = Temp("eps_safety");
  std::filesystem::create_directories(folder);
  // A picture that tries to write a file: -dSAFER refuses, nothing is written.
  const std::string victim = folder + "/written.txt";
  WriteText(folder + "/writes.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(" + victim +
                                        ") (w) file dup (x) writestring closefile\n");
  EpsRASTER raster;
  RenderEps(folder + "/writes.eps", 72, &raster);
  EXPECT_FALSE(std::filesystem::exists(victim));
  // A picture that never ends is stopped at the time limit.
  WriteText(folder + "/loops.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n{} loop\n");
  EpsLIMITS limits;
  limits.timeLimitMs = 300;
  EXPECT_EQ(RenderEps(folder + "/loops.eps", 72, &raster, limits), EpsResult::kTimedOut);
  // A huge box is drawn at a lower resolution, within the pixel limit.
  WriteText(folder + "/huge.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 2000 2000\n");
  limits = {};
  limits.maxPixels = 100000;
  ASSERT_EQ(RenderEps(folder + "/huge.eps", 600, &raster, limits), EpsResult::kOk);
  EXPECT_LE(int64_t(raster.width) * raster.height, 100000 * 11 / 10);
  EXPECT_GT(int64_t(raster.width) * raster.height, 100000 * 9 / 10);
  // One whose box would leave less than a dot per inch is not started at all.
  WriteText(folder + "/vast.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1000000 1000000\n");
  EXPECT_EQ(RenderEps(folder + "/vast.eps", 600, &raster, limits), EpsResult::kTooLarge);
  // A name that looks like an option is still a file.
  WriteText(folder + "/-sDEVICE=bbox", kEps);
  EXPECT_EQ(RenderEps(folder + "/-sDEVICE=bbox", 72, &raster), EpsResult::kOk);
  EXPECT_EQ(raster.width, 144);
  std::filesystem::remove_all(folder);
}

}  // namespace

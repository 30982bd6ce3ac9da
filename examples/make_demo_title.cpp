// Writes the demo title demo.cvr and its pictures into the folder given: several pages with every
// basic shape and fill (two of them appearing through transitions), pictures and buttons of all
// kinds.
// Usage: make_demo_title OUTPUT_FOLDER

#include <cstdio>
#include <memory>
#include <string>

#include "examples/demo_pictures.h"
#include "parts/drawpart.h"
#include "shapes/shape_classes.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_media.h"
#include "shapes/shape_round.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

using titlewriter::TitleBUILDER;

template <class T>
std::unique_ptr<T> Box(int l, int t, int r, int b) {
  auto s = std::make_unique<T>();
  s->Left = l * 8;
  s->Top = t * 8;
  s->Right = r * 8;
  s->Bottom = b * 8;
  return s;
}

std::unique_ptr<FillSTRUCT> FillOf(int type, int pattern = 0, int angle = 0) {
  auto f = std::make_unique<FillSTRUCT>();
  f->Type = type;
  f->PatternNo = pattern;
  f->Angle = angle;
  return f;
}

template <class T>
T& Add(TitleBUILDER& title, PageNODE& page, const std::string& name, uint16_t code, std::unique_ptr<T> shape) {
  T* raw = shape.get();
  ObjectNODE& node = title.AddObject(page, name, code, std::move(shape));
  node.visibilityMask = 0xFFFFFFFF;
  return *raw;
}

// A click (button up) on the object goes to the named page.
void LinkTo(ObjectNODE& node, const std::string& pageName) {
  auto* action = new FeedbackSCRIPT;
  auto* link = new LinkSCRIPT;
  link->Type = 2;
  link->PageName = pageName;
  action->LinkScript.reset(link);
  node.GetObjectScript()->LBUp.reset(action);
}

// The object last added appears through the transition `mode` over `tenths` of a second.
void AppearThrough(PageNODE& page, int32_t mode, int32_t tenths, int32_t blockRate = 2) {
  auto* enter = new EnterSCRIPT;
  enter->Mode = mode;
  enter->During = tenths;
  enter->BlockRate = blockRate;
  static_cast<ObjectNODE*>(page.GetLastChild())->GetObjectScript()->EnterScript.reset(enter);
}

void BackButton(TitleBUILDER& title, PageNODE& page) {
  auto back = Box<ShapeBUTTON>(660, 500, 780, 530);
  back->Caption = "Back";
  Add(title, page, "Back", kClassShapeBUTTON, std::move(back));
  LinkTo(*static_cast<ObjectNODE*>(page.GetLastChild()), "Welcome");
}

// A button whose press runs `program`.
void ProgramButton(TitleBUILDER& title, PageNODE& page, const std::string& name, const std::string& caption,
                   RECT box, const std::string& program) {
  auto button = Box<ShapeBUTTON>(box.left, box.top, box.right, box.bottom);
  button->Caption = caption;
  Add(title, page, name, kClassShapeBUTTON, std::move(button));
  auto* action = new FeedbackSCRIPT;
  action->ProgramText = program;
  static_cast<ObjectNODE*>(page.GetLastChild())->GetObjectScript()->LBUp.reset(action);
}

// Buttons whose programs move, show, hide and flash the objects of the page.
void ScriptPage(TitleBUILDER& title) {
  PageNODE& page = title.AddPage("Script");
  auto ball = Box<ShapeELLIPSE>(100, 200, 180, 280);
  ball->BrushColor1 = 0x000080FF;
  Add(title, page, "Ball", kClassShapeELLIPSE, std::move(ball));
  auto block = Box<ShapeRECT>(400, 200, 520, 260);
  block->BrushColor1 = 0x00C08040;
  Add(title, page, "Block", kClassShapeRECT, std::move(block));
  ProgramButton(title, page, "Right", "Move right", {40, 40, 180, 70},
                "GetCenterPos(\"Ball\", x, y)\nIF x > 600 THEN x = 140\nSetCenterPos(\"Ball\", x + 60, y, 1)");
  ProgramButton(title, page, "Hide", "Hide block", {200, 40, 340, 70}, "EraseObject(1, \"Block\")");
  ProgramButton(title, page, "Show", "Show block", {360, 40, 500, 70}, "AppearObject(1, \"Block\", 1)");
  ProgramButton(title, page, "Flash", "Flash both", {520, 40, 660, 70},
                "FlashObject(0, \"Ball\", 0, 1, 3, COLOR_RED)\nFlashObject(0, \"Block\", 2, 1, 3, COLOR_BLUE)\n"
                "h = BeginConcurrence()");
  ProgramButton(title, page, "Slide", "Slide block", {40, 90, 180, 120},
                "FOR i = 1 TO 10\n  OffsetObject(1, \"Block\", 0, 8)\n  Delay(0.05)\nNEXT i\n"
                "OffsetObject(1, \"Block\", 0, -80)");
  BackButton(title, page);
}

void ShapesPage(TitleBUILDER& title) {
  PageNODE& page = title.AddPage("Shapes");
  page.GetPageScript()->EnterOption = 2;
  // A row of rectangles, one per fill kind.
  const int fills[] = {kFillSolid, kFillPattern, kFillLinear, kFillRadial, kFillConical, kFillRectangular};
  for (int i = 0; i < 6; ++i) {
    const int l = 20 + i * 130;
    auto r = Box<ShapeRECT>(l, 20, l + 110, 110);
    r->Fill.reset(FillOf(fills[i], 7, 450000).release());
    r->BrushColor1 = 0x0000C0FF;
    r->BrushColor2 = 0x00804000;
    Add(title, page, "Rect" + std::to_string(i), kClassShapeRECT, std::move(r));
  }
  // The frame shapes.
  auto round = Box<ShapeRoundRECT>(20, 140, 170, 230);
  round->Round = 160;
  Add(title, page, "RoundRect", kClassShapeRoundRECT, std::move(round));
  Add(title, page, "Ellipse", kClassShapeELLIPSE, Box<ShapeELLIPSE>(210, 140, 360, 230));
  Add(title, page, "Pie", kClassShapePIE, Box<ShapePIE>(400, 140, 550, 230));
  AppearThrough(page, 83, 8);  // a clock sweep from 12 o'clock
  Add(title, page, "Arc", kClassShapeARC, Box<ShapeARC>(590, 140, 740, 230));
  auto line = std::make_unique<ShapeLINE>();
  line->X1 = 20 * 8;
  line->Y1 = 260 * 8;
  line->X2 = 300 * 8;
  line->Y2 = 320 * 8;
  line->End = 0x11;
  Add(title, page, "Line", kClassShapeLINE, std::move(line));
  auto poly = std::make_unique<ShapePolyLINE>();
  poly->Path = std::make_unique<IntARRAY>(IntARRAY{340 * 8, 260 * 8, 420 * 8, 330 * 8, 500 * 8, 260 * 8, 580 * 8, 330 * 8});
  poly->CurveFlag = std::make_unique<IntARRAY>(IntARRAY{0, 1, 1, 0});
  Add(title, page, "PolyLine", kClassShapePolyLINE, std::move(poly));
  auto polygon = std::make_unique<ShapePOLYGON>();
  polygon->Path = std::make_unique<IntARRAY>(IntARRAY{620 * 8, 260 * 8, 760 * 8, 280 * 8, 700 * 8, 380 * 8});
  polygon->CurveFlag = std::make_unique<IntARRAY>(IntARRAY{0, 0, 0});
  Add(title, page, "Polygon", kClassShapePOLYGON, std::move(polygon));
  AppearThrough(page, 34, 10, 3);  // cells in random order, 20 to a side
  BackButton(title, page);
}

void MediaPage(TitleBUILDER& title) {
  PageNODE& page = title.AddPage("Media");
  auto sound = Box<ObjectSOUND>(20, 20, 220, 60);
  sound->SoundFile = "chime.wav";
  Add(title, page, "Sound", kClassObjectSOUND, std::move(sound));
  auto flash = Box<ObjectFLASH>(20, 80, 300, 240);
  flash->FileName = "intro.swf";
  Add(title, page, "Flash", kClassObjectFLASH, std::move(flash));
  auto frame = Box<ObjectFRAME>(340, 80, 700, 400);
  frame->Style = 1;
  Add(title, page, "SunkenFrame", kClassObjectFRAME, std::move(frame));
  // Animations played by the program's own FLC and GIF players, looping.
  auto ball = Box<ObjectANIMATE>(340, 420, 436, 484);
  ball->FileName = "ball.flc";
  ball->Times = 1000000;
  Add(title, page, "BallFlc", kClassObjectMOVIE, std::move(ball));
  auto wheel = Box<ObjectANIMATE>(460, 420, 524, 484);
  wheel->FileName = "wheel.gif";
  wheel->Times = 1000000;
  Add(title, page, "WheelGif", kClassObjectMOVIE, std::move(wheel));
  BackButton(title, page);
}


// Shape parts: brackets, block arrows, arrow callouts, curved arrows, symbols and balloons,
// every third one mirrored and every third turned, each given the proportions a fresh frame
// gets from its handle (a balloon's tip below and to the left).
void PartsPage(TitleBUILDER& title) {
  PageNODE& page = title.AddPage("Parts");
  const uint16_t codes[] = {426, 427, 428, 429, 470, 471, 472, 473, 474, 475, 476, 477, 478,
                            479, 480, 481, 491, 492, 482, 483, 484, 485, 486, 487, 488, 489,
                            490, 570, 571, 572, 573, 574, 575, 576, 577, 578, 579};
  constexpr int kColumns = 9, kWidth = 58, kHeight = 50;
  int i = 0;
  for (uint16_t code : codes) {
    const int col = i % kColumns, row = i / kColumns;
    const int l = 20 + col * 72, t = 20 + row * 95;
    POINT at{l, t};
    std::unique_ptr<DrawOBJ> made(CreateDrawPART(code, &at));
    auto* part = static_cast<ShapeRECT*>(made.get());
    const bool mirrored = i % 3 == 1;
    part->MoveHandle(4, 8 * (mirrored ? -kWidth : kWidth), 8 * kHeight, 0);
    if (mirrored) part->Offset(8 * kWidth, 0);
    if (i % 3 == 2) part->Angle = 0.35;
    part->PenLineType = 2;
    part->BrushColor1 = 0x0040A0F0 + 0x1000 * uint32_t(i);
    part->SetEnd(code <= 429 ? 3 : 0);
    std::unique_ptr<ScriptBASE> object(made.release());
    Add(title, page, std::string(FindPartKind(code)->className), code, std::move(object));
    ++i;
  }
  BackButton(title, page);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_title OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  RegisterShapeClasses();
  RegisterShapePartClasses();
  const bool pictures =
      WriteBmpFile(folder + "/stripes.bmp", 64, 48,
                   [](int x, int y) { return ((x / 8 + y / 8) & 1) ? 0x00FF8000u : 0x000040C0u; }) &&
      WriteBmpFile(folder + "/badge.bmp", 40, 40, [](int x, int y) {
        const int dx = x - 20, dy = y - 20;
        return dx * dx + dy * dy < 300 ? 0x00C00000u : 0x00FFFFFFu;
      }) &&
      WriteBmpFile(folder + "/up.bmp", 100, 30, [](int, int y) { return y < 15 ? 0x0080C080u : 0x00408040u; }) &&
      WriteBmpFile(folder + "/down.bmp", 100, 30, [](int, int y) { return y < 15 ? 0x00408040u : 0x0080C080u; }) &&
      WriteTgaFile(folder + "/ramp.tga", 96, 64,
                   [](int x, int y) { return uint32_t(x * 255 / 95) << 16 | uint32_t(y * 255 / 63) << 8 | 0x80u; });
  // Half a second of silence at 8 kHz for the sound object.
  bool sound = false;
  if (FILE* f = std::fopen((folder + "/chime.wav").c_str(), "wb")) {
    const uint8_t header[44] = {'R', 'I', 'F', 'F', 36 + 0xA0, 0x0F, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0,
                                'd', 'a', 't', 'a', 0xA0, 0x0F, 0, 0};
    uint8_t silence[4000];
    for (uint8_t& b : silence) b = 0x80;
    sound = std::fwrite(header, 1, sizeof header, f) == sizeof header && std::fwrite(silence, 1, sizeof silence, f) == sizeof silence;
    sound = std::fclose(f) == 0 && sound;
  }
  // A ball crossing a striped floor (12 frames of 80 ms) and a turning four-colour wheel (8
  // images of 0.15 s).
  static const uint32_t kColours[16] = {0x00202840, 0x00F0F0F0, 0x00E04020, 0x0040A040, 0x002060E0, 0x00F0C020,
                                        0x00808080, 0x00000000, 0x00FFFFFF, 0x00FF00FF, 0x0000FFFF, 0x00FFFF00,
                                        0x00800000, 0x00008000, 0x00000080, 0x00404040};
  const bool animations =
      WriteFlcFile(folder + "/ball.flc", 96, 64, 12, 80, kColours,
                   [](int f, int x, int y) {
                     const int cx = 8 + f * 7, cy = 30 - (f % 6 < 3 ? f % 6 : 6 - f % 6) * 6;
                     if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 64) return uint8_t(2);
                     return uint8_t(y > 50 ? ((x / 8) & 1 ? 3 : 6) : 0);
                   }) &&
      WriteGifFile(folder + "/wheel.gif", 64, 64, 8, 15, kColours, [](int f, int x, int y) {
        const int dx = x - 32, dy = y - 32;
        if (dx * dx + dy * dy > 900) return uint8_t(1);
        const int quadrant = (dx >= 0 ? 0 : 1) ^ (dy >= 0 ? 0 : 3);
        return uint8_t(2 + (quadrant + f) % 4);
      });
  if (!pictures || !sound || !animations) {
    std::fprintf(stderr, "make_demo_title: cannot write the pictures into %s\n", folder.c_str());
    return 1;
  }

  TitleBUILDER title("Demo");
  TitleSCRIPT& settings = title.Settings();
  settings.TitleCaption = "Corvane demo";
  // Media files lie beside the title: opening a title makes its folder the main media folder.
  WindowSTYLE& ws = *settings.WindowsStyle;
  ws.CaptionStr = "Corvane demo";
  ws.SizeOption = 1;
  ws.InitCX = 800;
  ws.InitCY = 560;
  ws.DefBackColor = 0x00F0E8E0;

  PageNODE& welcome = title.AddPage("Welcome");
  auto banner = Box<ObjectFRAME>(20, 20, 780, 120);
  banner->BrushColor1 = 0x00E0C0A0;
  Add(title, welcome, "Banner", kClassObjectFRAME, std::move(banner));
  auto stretched = Box<ShapeIMAGE>(40, 150, 296, 342);
  stretched->FileName = "stripes.bmp";
  Add(title, welcome, "Stripes", kClassShapeIMAGE, std::move(stretched));
  auto natural = Box<ShapeIMAGE>(330, 150, 430, 250);
  natural->FileName = "badge.bmp";
  natural->DispAttr = 0;
  natural->Transparent = 1;
  Add(title, welcome, "Badge", kClassShapeIMAGE, std::move(natural));
  auto targa = Box<ShapeIMAGE>(640, 230, 736, 294);
  targa->FileName = "ramp.tga";
  targa->DispAttr = 0;
  Add(title, welcome, "Ramp", kClassShapeIMAGE, std::move(targa));
  auto push = Box<ShapeBUTTON>(480, 160, 600, 190);
  push->Caption = "Shapes";
  Add(title, welcome, "ToShapes", kClassShapeBUTTON, std::move(push));
  LinkTo(*static_cast<ObjectNODE*>(welcome.GetLastChild()), "Shapes");
  auto pressed = Box<ShapeBUTTON>(620, 160, 740, 190);
  pressed->Caption = "Media";
  pressed->CurState = 1;
  Add(title, welcome, "ToMedia", kClassShapeBUTTON, std::move(pressed));
  LinkTo(*static_cast<ObjectNODE*>(welcome.GetLastChild()), "Media");
  auto check = Box<ShapeBUTTON>(480, 210, 640, 230);
  check->ButtonType = 1;
  check->CurState = 1;
  check->Caption = "Check box";
  Add(title, welcome, "Check", kClassShapeBUTTON, std::move(check));
  auto radio = Box<ShapeBUTTON>(480, 240, 640, 260);
  radio->ButtonType = 2;
  radio->Caption = "Radio button";
  Add(title, welcome, "Radio", kClassShapeBUTTON, std::move(radio));
  auto imaged = Box<ShapeBUTTON>(480, 280, 580, 310);
  imaged->UseImage = 1;
  imaged->UpImageFile = "up.bmp";
  imaged->DownImageFile = "down.bmp";
  Add(title, welcome, "ImageButton", kClassShapeBUTTON, std::move(imaged));

  auto parts = Box<ShapeBUTTON>(620, 310, 740, 340);
  parts->Caption = "Parts";
  Add(title, welcome, "ToParts", kClassShapeBUTTON, std::move(parts));
  LinkTo(*static_cast<ObjectNODE*>(welcome.GetLastChild()), "Parts");

  auto scripted = Box<ShapeBUTTON>(620, 360, 740, 390);
  scripted->Caption = "Script";
  Add(title, welcome, "ToScript", kClassShapeBUTTON, std::move(scripted));
  LinkTo(*static_cast<ObjectNODE*>(welcome.GetLastChild()), "Script");

  ShapesPage(title);
  MediaPage(title);
  ScriptPage(title);
  PartsPage(title);
  const std::string out = folder + "/demo.cvr";
  if (!title.WriteRuntime(out)) {
    std::fprintf(stderr, "make_demo_title: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

// Writes the demo title demo.cvr and its pictures into the folder given: several pages with every
// basic shape and fill (two of them appearing through transitions), pictures and buttons of all
// kinds, and a page with a picture of every picture format, also as fills.
// Usage: make_demo_title OUTPUT_FOLDER

#include <cstring>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "examples/demo_pictures.h"
#include "examples/demo_sounds.h"
#include "parts/drawpart.h"
#include "shapes/shape_classes.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_media.h"
#include "shapes/shape_round.h"
#include "text/floating_items.h"
#include "text/inline_items.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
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
  // The same ball as an animation object drawn by the player: twice across, then held.
  auto held = Box<ObjectANIMATE>(560, 420, 656, 484);
  held->FileName = "ball.flc";
  held->Times = 2;
  held->HoldEndFrame = 1;
  Add(title, page, "BallHeld", kClassObjectANIMATE, std::move(held));
  // A tune through the sequencer beside the chime, and a movie in its own window.
  auto tune = Box<ObjectSOUND>(20, 260, 220, 300);
  tune->SoundFile = "tune.mid";
  Add(title, page, "Tune", kClassObjectSOUND, std::move(tune));
  auto clip = Box<ObjectANIMATE>(20, 320, 180, 440);
  clip->FileName = "clip.avi";
  clip->Times = 1000000;
  Add(title, page, "ClipAvi", kClassObjectMOVIE, std::move(clip));
  BackButton(title, page);
}

// One picture of each format the player reads, in a row with its own size, and three of them as
// the picture fills of ellipses. The PUT file has no public description: it shows the placeholder.
struct PictureFILE {
  const char* name;
  bool (*write)(const std::string&, int, int, const PicturePIXEL&);
};
constexpr PictureFILE kPictureFiles[] = {
    {"sample.tif", WriteTiffFile}, {"sample.jpg", WriteJpegFile}, {"sample.bmp", WriteBmpFile},
    {"sample.pcx", WritePcxFile},  {"sample.tga", WriteTgaFile},  {"sample.img", WriteGemFile},
};

uint32_t SamplePixel(int x, int y) {
  const int dx = x - 40, dy = y - 30;
  if (dx * dx + dy * dy < 400) return 0x00F0F0F0u;
  return uint32_t(x * 3) << 16 | uint32_t(y * 4) << 8 | uint32_t(((x / 10 + y / 10) & 1) ? 0x20 : 0xC0);
}

bool WritePictureSamples(const std::string& folder) {
  static const uint32_t kGrey[16] = {0x00000000, 0x00202020, 0x00404040, 0x00606060, 0x00808080, 0x00A0A0A0,
                                     0x00C0C0C0, 0x00E0E0E0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFF00,
                                     0x00FF00FF, 0x0000FFFF, 0x00804000, 0x00FFFFFF};
  bool ok = true;
  for (const PictureFILE& f : kPictureFiles) ok = ok && f.write(folder + "/" + f.name, 80, 60, SamplePixel);
  ok = ok && WriteGifFile(folder + "/sample.gif", 80, 60, 1, 0, kGrey,
                          [](int, int x, int y) { return uint8_t(8 + (x / 20 + y / 15) % 8); });
  if (FILE* f = std::fopen((folder + "/sample.put").c_str(), "wb")) {
    ok = std::fwrite("PUT?", 1, 4, f) == 4 && ok;
    ok = std::fclose(f) == 0 && ok;
  } else {
    ok = false;
  }
  return ok;
}

void PicturesPage(TitleBUILDER& title) {
  PageNODE& page = title.AddPage("Pictures");
  const char* names[] = {"sample.tif", "sample.jpg", "sample.bmp", "sample.pcx",
                         "sample.gif", "sample.tga", "sample.img", "sample.put"};
  int i = 0;
  for (const char* name : names) {
    const int l = 20 + (i % 4) * 190, t = 20 + (i / 4) * 110;
    auto picture = Box<ShapeIMAGE>(l, t, l + 80, t + 60);
    picture->FileName = name;
    picture->DispAttr = 0;
    Add(title, page, std::string("Picture_") + (name + 7), kClassShapeIMAGE, std::move(picture));
    ++i;
  }
  const char* fills[] = {"sample.jpg", "sample.pcx", "sample.tif"};
  i = 0;
  for (const char* name : fills) {
    const int l = 20 + i * 250;
    auto ellipse = Box<ShapeELLIPSE>(l, 280, l + 220, 440);
    auto fill = FillOf(kFillPicture);
    fill->Name = name;
    ellipse->Fill.reset(fill.release());
    Add(title, page, std::string("Fill_") + (name + 7), kClassShapeELLIPSE, std::move(ellipse));
    ++i;
  }
  BackButton(title, page);
}

std::vector<uint16_t> Units(const char* s) {
  std::vector<uint16_t> u;
  for (; *s; ++s) u.push_back(uint16_t(uint8_t(*s)));
  return u;
}

// A page of text: a frame of three paragraphs (Latin, Chinese, and a hot-text link back to
// the welcome page) with a scroll bar, a two-column frame, a graphic text heading, a frame
// whose text wraps around an anchored picture, Chinese with pinyin, a graphic text with an
// effect, and a frame of underlines, emphasis marks, a bullet list and tab leaders.
void TextPage(TitleBUILDER& title) {
  PageNODE& page = title.AddPage("Text");
  auto heading = Box<GraphTEXT>(40, 20, 500, 60);
  const std::vector<uint16_t> words = Units("Text frames");
  heading->SetText(words.data(), int32_t(words.size()));
  heading->Size = 32 * 8;
  Add(title, page, "Heading", kClassGraphTEXT, std::move(heading));

  auto story = Box<ShapeTxtFRAME>(40, 80, 380, 260);
  story->ScrollBar = 1;
  FrameTxtINFO* info = story->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* s = info->text->sections.AppendNew();
  const char* latin =
      "A text frame lays its paragraphs out into lines that break where the typesetting tables "
      "allow, justified to the frame's width. Longer text scrolls behind the bar on the right: "
      "its arrows move one line, the track beside the thumb one page, and the thumb follows the mouse.";
  std::vector<uint16_t> first = Units(latin);
  s->paragraphs.AppendNew()->ReplaceText(0, 0, first.data(), int32_t(first.size()));
  const std::vector<uint16_t> chinese = {0x6587, 0x5B57, 0x6846, 0x4E2D, 0x7684, 0x4E2D, 0x6587, 0x6309, 0x5B57,
                                         0x6298, 0x884C, 0xFF0C, 0x6807, 0x70B9, 0x4E0D, 0x5728, 0x884C, 0x9996,
                                         0x3002, 0x4E2D, 0x82F1, 0x6587, 'm', 'i', 'x', 'e', 'd', 0x4E5F, 0x53EF,
                                         0x4EE5, 0x3002};
  s->paragraphs.AppendNew()->ReplaceText(0, 0, chinese.data(), int32_t(chinese.size()));
  std::vector<uint16_t> link = Units("Click ");
  const uint16_t mark[5] = {8, kHotTextMarkKind, 1, 0, 8};
  link.insert(link.end(), mark, mark + 5);
  const std::vector<uint16_t> hot = Units("this hot text");
  link.insert(link.end(), hot.begin(), hot.end());
  const uint16_t unmark[5] = {8, uint16_t(134 + 31 * 2048), 1, 0, 8};
  link.insert(link.end(), unmark, unmark + 5);
  const std::vector<uint16_t> tail = Units(" to go back to the welcome page.");
  link.insert(link.end(), tail.begin(), tail.end());
  s->paragraphs.AppendNew()->ReplaceText(0, 0, link.data(), int32_t(link.size()));
  auto* range = new HotTXT;
  range->ID = 1;
  range->Feedback.reset(new FeedbackSCRIPT);
  auto* back = new LinkSCRIPT;
  back->Type = 2;
  back->PageName = "Welcome";
  range->Feedback->LinkScript.reset(back);
  story->HotTxtArray->Add(range);
  Add(title, page, "Story", kClassShapeTxtFRAME, std::move(story));

  auto columns = Box<ShapeTxtFRAME>(420, 80, 760, 260);
  FrameTxtINFO* cinfo = columns->EnsureTextInfo(0);
  cinfo->text = std::make_unique<StringINFO>();
  ParaSECTION* two = cinfo->text->sections.AppendNew();
  two->columnCount = 2;
  two->gap = 16;
  std::vector<uint16_t> body;
  for (int i = 0; i < 6; ++i) {
    const std::vector<uint16_t> w = Units("Balanced columns end at the same height. ");
    body.insert(body.end(), w.begin(), w.end());
  }
  two->paragraphs.AppendNew()->ReplaceText(0, 0, body.data(), int32_t(body.size()));
  Add(title, page, "Columns", kClassShapeTxtFRAME, std::move(columns));

  // Chinese with pinyin over it, read from the phonetic tables: the paragraph turns automatic
  // annotation on (format kind 23, kind 1), and 银行 reads its 行 as háng by context.
  auto annotated = Box<ShapeTxtFRAME>(420, 290, 760, 350);
  annotated->Info.MarginTop = 14;
  annotated->Info.MarginLeft = 8;  // room for the first reading, wider than its character
  FrameTxtINFO* ainfo = annotated->EnsureTextInfo(0);
  ainfo->text = std::make_unique<StringINFO>();
  ParaSECTION* as = ainfo->text->sections.AppendNew();
  std::vector<uint16_t> pinyin = {6, 23 + 256 * 1, 6};
  uint16_t larger[6];  // the characters half as large again (size factor 1.5 in 8.24)
  const size_t n = PutWordLongToken(larger, 131, 0x4000, 0x1800000);
  pinyin.insert(pinyin.end(), larger, larger + n);
  const std::vector<uint16_t> bank = {0x4E2D, 0x56FD, 0x4EBA, 0x6C11, 0x94F6, 0x884C, 0x3001, 0x957F, 0x57CE};
  pinyin.insert(pinyin.end(), bank.begin(), bank.end());
  // 北京 as one combined group under an annotation text wider than the two characters: the group
  // widens and its characters spread to span the text.
  const std::vector<uint16_t> capital = Units("the capital of China");
  pinyin.insert(pinyin.end(), {uint16_t(0x3000), uint16_t(kGroupAnnotation), uint16_t(256)});
  pinyin.insert(pinyin.end(), capital.begin(), capital.end());
  pinyin.insert(pinyin.end(), {uint16_t(kGroupEnd), uint16_t(kGroupPhonetic), uint16_t(0x5317), uint16_t(0x4EAC), uint16_t(kGroupPhoneticEnd)});
  as->paragraphs.AppendNew()->ReplaceText(0, 0, pinyin.data(), int32_t(pinyin.size()));
  Add(title, page, "Pinyin", kClassShapeTxtFRAME, std::move(annotated));

  // A graphic text with an effect: a yellow face in a black outline (effect style 11), slanted
  // a little.
  auto effect = Box<GraphTEXT>(520, 22, 780, 58);
  const std::vector<uint16_t> shadowed = Units("Outlined text");
  effect->SetText(shadowed.data(), int32_t(shadowed.size()));
  effect->Size = 36 * 8;
  effect->SecondFont = 0x05FF0D2A;
  effect->SetEffect(11);
  // the style's layers take colour records 2 (the outline) and 1 (the face)
  const ColorRECORD face{2, 0xFFFF, 0xE000, 0x2000}, rim{2, 0, 0, 0};
  std::memcpy(effect->effect.data() + 4 + sizeof(ColorRECORD), &face, sizeof face);
  std::memcpy(effect->effect.data() + 4 + 2 * sizeof(ColorRECORD), &rim, sizeof rim);
  const int32_t factors[4] = {0x500, 0, 0, 0};  // the outline width, 2.14 of the size
  std::memcpy(effect->effect.data() + 4 + 4 * sizeof(ColorRECORD), factors, sizeof factors);
  effect->LeanAng = 0.2;
  Add(title, page, "Effect", kClassGraphTEXT, std::move(effect));

  // Underlines, emphasis marks, a bullet list and a tab leader.
  auto marks = Box<ShapeTxtFRAME>(420, 360, 760, 496);
  marks->ScrollBar = 1;  // its text runs on below the frame
  FrameTxtINFO* minfo = marks->EnsureTextInfo(0);
  minfo->text = std::make_unique<StringINFO>();
  ParaSECTION* m = minfo->text->sections.AppendNew();
  auto attribute = [](std::vector<uint16_t>& out, bool set, int bit) {
    uint16_t token[3];
    PutByteToken(token, set ? 133 : 134, uint8_t(bit));
    out.insert(out.end(), token, token + 3);
  };
  auto append = [](std::vector<uint16_t>& out, const char* text) {
    const std::vector<uint16_t> w = Units(text);
    out.insert(out.end(), w.begin(), w.end());
  };
  constexpr int kUnderline = 2, kWavy = 6, kHeavy = 14, kDotsBelow = 16, kCircles = 22;
  std::vector<uint16_t> styled = Units("Text can be ");
  attribute(styled, true, kUnderline);
  append(styled, "underlined");
  attribute(styled, false, kUnderline);
  append(styled, ", ");
  attribute(styled, true, kWavy);
  append(styled, "wavy");
  attribute(styled, false, kWavy);
  append(styled, ", ");
  attribute(styled, true, kHeavy);
  append(styled, "heavy");
  attribute(styled, false, kHeavy);
  append(styled, " or marked with ");
  attribute(styled, true, kDotsBelow);
  append(styled, "emphasis");
  attribute(styled, false, kDotsBelow);
  append(styled, " ");
  attribute(styled, true, kCircles);
  styled.insert(styled.end(), {0x7740, 0x91CD, 0x53F7});
  attribute(styled, false, kCircles);
  append(styled, ".");
  m->paragraphs.AppendNew()->ReplaceText(0, 0, styled.data(), int32_t(styled.size()));
  constexpr uint16_t kBulletAttribute = 1024 + 10, kFillCharAttribute = 1024 + 8;
  const uint16_t bullet[2] = {kBulletAttribute, 0x2022};
  for (const char* item : {"A bullet list item", "Another item, long enough to wrap under the first"}) {
    const std::vector<uint16_t> u = Units(item);
    ParaGRAPH* para = m->paragraphs.AppendNew();
    para->ReplaceText(0, 0, u.data(), int32_t(u.size()));
    para->SetAttributeUnits(bullet, 2);
  }
  const uint16_t leader[2] = {kFillCharAttribute, '.'};
  const char* entries[][2] = {{"Underlines", "7"}, {"Tab leaders", "12"}};
  for (const auto& entry : entries) {
    std::vector<uint16_t> u = Units(entry[0]);
    u.push_back(kUnitFill);  // takes the line's free space, filled with the leader dots
    append(u, entry[1]);
    ParaGRAPH* para = m->paragraphs.AppendNew();
    para->ReplaceText(0, 0, u.data(), int32_t(u.size()));
    para->SetAttributeUnits(leader, 2);
  }
  Add(title, page, "Marks", kClassShapeTxtFRAME, std::move(marks));

  // Text wrapped around an anchored picture: a picture box field whose anchor code (4096 and
  // above) floats it to the right edge of the frame, the lines flowing beside and below it.
  auto wrap = Box<ShapeTxtFRAME>(40, 290, 380, 496);
  FrameTxtINFO* winfo = wrap->EnsureTextInfo(0);
  winfo->text = std::make_unique<StringINFO>();
  ParaSECTION* ws = winfo->text->sections.AppendNew();
  std::vector<uint16_t> around = {kGroupField, kFieldPictureBox, uint16_t(kAnchorFirst + kFloatRight)};
  // B0-B8: a bitmap, base line factor 1.0, 64 x 48, margins 6 left and 4 below, scale 1.0
  const int32_t box[9] = {2, 0x4000, 64, 48, 6, 0, 0, 4, 0x4000};
  for (int32_t v : box) {
    uint16_t u[2];
    EncodeTokenValues(u, &v, 1);
    around.insert(around.end(), u, u + 2);
  }
  around.push_back(kGroupSeparator);
  const std::vector<uint16_t> name = Units("stripes.bmp");
  around.insert(around.end(), name.begin(), name.end());
  around.push_back(kGroupEnd);
  const std::vector<uint16_t> flowing = Units(
      "An anchored picture stands at the frame's right edge, and the lines of this paragraph make "
      "room for it: they run beside the picture, shorter, for as long as it reaches down, and "
      "take the whole width of the frame again below it. The picture is placed when the frame "
      "is laid out, so wherever the text goes the picture keeps its place beside it.");
  around.insert(around.end(), flowing.begin(), flowing.end());
  ws->paragraphs.AppendNew()->ReplaceText(0, 0, around.data(), int32_t(around.size()));
  Add(title, page, "Wrapped", kClassShapeTxtFRAME, std::move(wrap));
  BackButton(title, page);
}

// Shape parts, all 55 kinds: the closed figures, star, scrolls and wave, brackets, block
// arrows, arrow callouts, curved arrows, symbols and balloons, every third one mirrored and
// every third turned, each given the proportions a fresh frame gets from its handle (a
// balloon's tip below and to the left, a 3-D slice and band three quarters round).
void PartsPage(TitleBUILDER& title) {
  PageNODE& page = title.AddPage("Parts");
  const uint16_t codes[] = {420, 421, 422, 423, 424, 425, 430, 431, 432, 433, 434, 435, 436, 437,
                            520, 521, 522, 523, 426, 427, 428, 429, 470, 471, 472, 473, 474, 475,
                            476, 477, 478, 479, 480, 481, 491, 492, 482, 483, 484, 485, 486, 487,
                            488, 489, 490, 570, 571, 572, 573, 574, 575, 576, 577, 578, 579};
  constexpr int kColumns = 11, kWidth = 52, kHeight = 44;
  int i = 0;
  for (uint16_t code : codes) {
    const int col = i % kColumns, row = i / kColumns;
    const int l = 20 + col * 70, t = 20 + row * 90;
    POINT at{l, t};
    std::unique_ptr<DrawOBJ> made(CreateDrawPART(code, &at));
    auto* part = static_cast<ShapeRECT*>(made.get());
    const bool mirrored = i % 3 == 1;
    part->MoveHandle(4, 8 * (mirrored ? -kWidth : kWidth), 8 * kHeight, 0);
    if (mirrored) part->Offset(8 * kWidth, 0);
    if (i % 3 == 2) part->Angle = 0.35;
    if (auto* pie = AsDrawPiePART(made.get())) pie->StartAng = 0.5, pie->EndAng = 5.2;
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
  RegisterTextClasses();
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
                   [](int x, int y) { return uint32_t(x * 255 / 95) << 16 | uint32_t(y * 255 / 63) << 8 | 0x80u; }) &&
      WriteLandscapeWmf(folder + "/landscape.wmf");
  const bool sound = WriteChimeWav(folder + "/chime.wav") && WriteTuneMidi(folder + "/tune.mid") &&
                     WriteClipAvi(folder + "/clip.avi");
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
  if (!pictures || !sound || !animations || !WritePictureSamples(folder)) {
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
  auto metafile = Box<ShapeIMAGE>(330, 265, 450, 337);
  metafile->FileName = "landscape.wmf";
  metafile->DispAttr = 0;
  Add(title, welcome, "Landscape", kClassShapeIMAGE, std::move(metafile));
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
  auto formats = Box<ShapeBUTTON>(620, 360, 740, 390);
  formats->Caption = "Pictures";
  Add(title, welcome, "ToPictures", kClassShapeBUTTON, std::move(formats));
  LinkTo(*static_cast<ObjectNODE*>(welcome.GetLastChild()), "Pictures");

  // Leaving the player: a web address in the desktop's browser, and the page on the printer.
  auto web = Box<ShapeBUTTON>(480, 400, 600, 430);
  web->Caption = "Web page";
  Add(title, welcome, "ToWeb", kClassShapeBUTTON, std::move(web));
  {
    auto* action = new FeedbackSCRIPT;
    auto* link = new LinkSCRIPT;
    link->Type = 12;
    link->WWWAddress = "https://www.debian.org/";
    action->LinkScript.reset(link);
    static_cast<ObjectNODE*>(welcome.GetLastChild())->GetObjectScript()->LBUp.reset(action);
  }
  auto print = Box<ShapeBUTTON>(480, 440, 600, 470);
  print->Caption = "Print";
  Add(title, welcome, "Print", kClassShapeBUTTON, std::move(print));
  {
    auto* action = new FeedbackSCRIPT;
    action->EffectScript.reset(new EffectSCRIPT);
    action->EffectScript->Effects = std::make_unique<ScriptARRAY>(kClassSimpleEFFECT);
    auto* step = new SimpleEFFECT;
    step->Switch.SetCode(kClassSimplePRINT);
    action->EffectScript->Effects->Add(step);
    static_cast<ObjectNODE*>(welcome.GetLastChild())->GetObjectScript()->LBUp.reset(action);
  }
  auto texts = Box<ShapeBUTTON>(620, 400, 740, 430);
  texts->Caption = "Text";
  Add(title, welcome, "ToText", kClassShapeBUTTON, std::move(texts));
  LinkTo(*static_cast<ObjectNODE*>(welcome.GetLastChild()), "Text");

  auto scripted = Box<ShapeBUTTON>(620, 440, 740, 470);
  scripted->Caption = "Script";
  Add(title, welcome, "ToScript", kClassShapeBUTTON, std::move(scripted));
  LinkTo(*static_cast<ObjectNODE*>(welcome.GetLastChild()), "Script");

  ShapesPage(title);
  MediaPage(title);
  ScriptPage(title);
  PartsPage(title);
  PicturesPage(title);
  TextPage(title);
  const std::string out = folder + "/demo.cvr";
  if (!title.WriteRuntime(out)) {
    std::fprintf(stderr, "make_demo_title: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

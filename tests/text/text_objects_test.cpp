/*
 * Checks that text frames, graphic text and hot-text ranges survive being stored, read, copied and
 * printed. The helpers work as a pair: one writes an object through an in-memory stream, the other
 * makes an object from its class code, reads the bytes and requires that none are left over. Tests
 * either round-trip built objects or compare with bytes laid out by hand, so that an error shared
 * by reader and writer still shows. The classes must be registered before objects are made by
 * code. The last test goes through a title file on disk and a separate program's printed output.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/classfactory.h"
#include "model/corvanedoc.h"
#include "model/titlestream.h"
#include "shapes/shape_classes.h"
#include "tests/text/text_bytes.h"
#include "text/text_objects.h"
#include "text/token_stream.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

using Units = std::vector<uint16_t>;

class TextObjects : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. The factory calls in the tests look classes up by
  // code, so both registrations have to be done by then.
  static void SetUpTestSuite() {
    RegisterShapeClasses();
    RegisterTextClasses();
  }
};

// The same SerializeStream call serves both directions; the stream's second argument, true here,
// selects writing. Writing a frame also changes it, because ranges without a mark are dropped,
// hence the non-const reference.
Bytes WriteObject(ScriptBASE& object, uint32_t version = kTitleVersion) {
  MemoryFILE file;
  TitleSTREAM stream(&file, true, version);
  object.SerializeStream(stream);
  return file.bytes();
}

// The version lets a test read an older layout. The check on remaining bytes catches a reader that
// stops too early, which comparing fields alone could miss.
std::unique_ptr<ScriptBASE> ReadObject(uint16_t code, const Bytes& bytes, uint32_t version = kTitleVersion) {
  MemoryFILE file(bytes);
  TitleSTREAM stream(&file, false, version);
  std::unique_ptr<ScriptBASE> object(CreateByClassCode(code));
  EXPECT_NE(object, nullptr);
  object->SerializeStream(stream);
  EXPECT_EQ(file.Remaining(), 0u) << "class " << code;
  return object;
}

ParaGRAPH* AddParagraph(ParaSECTION& section, const Units& text) {
  ParaGRAPH* p = section.paragraphs.AppendNew();
  p->ReplaceText(0, 0, text.data(), int32_t(text.size()));
  return p;
}

// A frame with two paragraphs, the first carrying a hot-text mark for id 5.
std::unique_ptr<ShapeTxtFRAME> MakeFrame() {
  auto frame = std::make_unique<ShapeTxtFRAME>();
  frame->Left = 80;
  frame->Right = 800;
  FrameTxtINFO* info = frame->EnsureTextInfo(0);
  info->text = std::make_unique<StringINFO>();
  ParaSECTION* s = info->text->sections.AppendNew();
  // Units 8, kind, 5, 0, 8 are one long format token: the id is split low word first, so 5, 0
  // means id 5. The 24 is a line break inside the paragraph.
  AddParagraph(*s, {'H', 'i', 8, kHotTextMarkKind, 5, 0, 8, 'x', 24, 0x4E2D});
  // The leading 6 ... 6 is a byte format token, with request 1 in the low byte and value 2 in the
  // high byte; it adds nothing to the plain text.
  AddParagraph(*s, {6, 1 | (2 << 8), 6, 'e', 'n', 'd'});
  // Two ranges are added but the text marks id 5 alone, so writing this frame must drop the range
  // with id 9.
  for (int32_t id : {5, 9}) {
    auto* range = new HotTXT;
    range->ID = id;
    range->Feedback.reset(new FeedbackSCRIPT);
    range->Feedback->ProgramText = "PRINT " + std::to_string(id);
    frame->HotTxtArray->Add(range);
  }
  return frame;
}

TEST_F(TextObjects, FactoryMakesTheThreeClasses) {
  for (uint16_t code : {kClassHotTXT, kClassShapeTxtFRAME, kClassGraphTEXT})
    EXPECT_NE(MakeByClassCode(code), nullptr) << code;
  ShapeTxtFRAME frame;
  EXPECT_EQ(frame.BrushColor1, 0xFFFFFFu);
  EXPECT_EQ(frame.Info.FrameFlag, 3u);
  EXPECT_EQ(frame.TextInfo(), nullptr);
  GraphTEXT graphic;
  EXPECT_EQ(graphic.FirstFont, 0x4050204Fu);
  EXPECT_EQ(graphic.Size, 128);
  EXPECT_EQ(graphic.SetString("Text", "x"), 0);
  int32_t v = 0;
  EXPECT_EQ(frame.GetInt("MarginLeft", &v), 1);
  EXPECT_EQ(frame.SetInt("FrameFlag", 0x10003), kPropChanged);
  EXPECT_EQ(frame.Info.FrameFlag, 0x10003u);
}

// The order matters: the first write prunes the array, and the count checked after it depends on
// that side effect. The bytes then serve as the reference for both the object read back and its
// copy.
TEST_F(TextObjects, FrameRoundTripsAndPrunesUnmarkedRanges) {
  auto frame = MakeFrame();
  Bytes first = WriteObject(*frame);
  ASSERT_EQ(frame->HotTxtArray->GetSize(), 1);  // id 9 has no mark
  auto back = ReadObject(kClassShapeTxtFRAME, first);
  auto* read = static_cast<ShapeTxtFRAME*>(back.get());
  ASSERT_NE(read->Text(), nullptr);
  EXPECT_EQ(read->Text()->owner, read);
  EXPECT_EQ(read->Attr & 1, 0u);
  EXPECT_EQ(read->HotTxtArray->GetSize(), 1);
  EXPECT_EQ(static_cast<HotTXT*>(read->HotTxtArray->GetAt(0))->Feedback->ProgramText, "PRINT 5");
  EXPECT_EQ(WriteObject(*read), first);
  ShapeTxtFRAME copy;
  copy.CopyFrom(*read);
  ASSERT_NE(copy.Text(), nullptr);
  EXPECT_NE(copy.Text(), read->Text());
  // The text must be duplicated and its owner set to the new frame; an owner still naming the
  // source would tie the copy to another object's lifetime.
  EXPECT_EQ(copy.Text()->owner, &copy);
  EXPECT_EQ(copy.Attr & 1, 1u);  // the copy's layout was invalidated
  // CopyFrom set bit 0, while the frame the reference bytes came from had it clear, so it is reset
  // before the comparison.
  copy.Attr = 0;
  EXPECT_EQ(WriteObject(copy), first);
  Units plain = TextPlainUnits(*copy.Text());
  // The hot-text and format tokens vanish, the 24 becomes 13, 10, and another 13, 10 separates the
  // two paragraphs. No break follows the last one.
  EXPECT_EQ(plain, Units({'H', 'i', 'x', 13, 10, 0x4E2D, 13, 10, 'e', 'n', 'd'}));
  // A range whose mark sits in a later section is kept too.
  ParaSECTION* second = frame->Text()->sections.AppendNew();
  AddParagraph(*second, {8, kHotTextMarkKind, 9, 0, 8, 'y'});
  auto* later = new HotTXT;
  later->ID = 9;
  frame->HotTxtArray->Add(later);
  // Called for its pruning alone. Id 5 is marked in the first section and id 9 in the second, so
  // the search has to cover both and leave two ranges.
  WriteObject(*frame);
  EXPECT_EQ(frame->HotTxtArray->GetSize(), 2);
  // A frame without text keeps none of its ranges.
  ShapeTxtFRAME bare;
  bare.HotTxtArray->Add(new HotTXT);
  WriteObject(bare);
  EXPECT_EQ(bare.HotTxtArray->GetSize(), 0);
}

// The text part of a frame, made by hand: presence words, the 44-byte part, the text.
Bytes FrameTextPart(uint32_t infoWord, uint32_t textWord, uint32_t lineHandle = 0x8001) {
  ByteBUILDER b;
  b.U32(infoWord);
  // With a zero presence word nothing else follows, so the part is just these four bytes.
  if (!infoWord) return b.bytes;
  // Eleven words make the 44 bytes: two leading words, four for the start position, four for the
  // end position, then the line handle. The end's third word is its offset, 3, the length of the
  // text "abc" below.
  b.U32(0).U32(0).U32(1).U32(0).U32(0).U32(0).U32(1).U32(0).U32(3).U32(0).U32(lineHandle);
  b.U32(textWord);
  if (!textWord) return b.bytes;
  b.Raw(Bytes(16, 0xA5)).U32(1);                           // header, one section
  b.U32(0x10).U32(1).U32(37042).U32(0).U32(1);              // the section, one paragraph
  b.U32(0).U32(0).U32(3).U32(0).Units({'a', 'b', 'c'});     // the paragraph
  return b.bytes;
}

// The frame's property part: the rectangle's rows (written by the shape code), the frame's
// own rows, no hot-text array, no user properties.
Bytes FramePropertyPart(uint32_t frameFlag) {
  // The white brush matches the colour a new frame starts with, as checked in the factory test.
  ShapeRECT rect;
  rect.BrushColor1 = 0xFFFFFF;
  Bytes b = WriteObject(rect);
  // A rectangle alone ends with its user-property word, but in a frame that word comes after the
  // frame's own rows. It is cut off here and added again at the end.
  b.erase(b.end() - 4, b.end());  // its user-property word
  ByteBUILDER own;
  // After the first word come FrameFlag, the four margins 1 to 4 with the bottom one last, a zero,
  // TotalLines as 7, and a final 1.
  own.U32(0).U32(frameFlag).U32(1).U32(2).U32(3).U32(4).U32(0).U32(7).U32(1);
  own.U32(0);  // HotTxtArray absent
  own.U32(0);  // user properties
  b.insert(b.end(), own.bytes.begin(), own.bytes.end());
  return b;
}

TEST_F(TextObjects, HandMadeFrameBytesReadAndWriteBack) {
  Bytes stored = FramePropertyPart(0x103);
  Bytes text = FrameTextPart(1, 1);
  stored.insert(stored.end(), text.begin(), text.end());
  auto object = ReadObject(kClassShapeTxtFRAME, stored);
  auto* frame = static_cast<ShapeTxtFRAME*>(object.get());
  EXPECT_EQ(frame->Info.MarginBottom, 4);
  EXPECT_EQ(frame->TotalLines, 7);
  ASSERT_NE(frame->TextInfo(), nullptr);
  EXPECT_EQ(frame->TextInfo()->lineHandle, 0u);
  EXPECT_EQ(frame->TextInfo()->end.offset, 3);
  // The zero word for the array leaves a null pointer, not an empty array, so code that walks the
  // ranges has to allow for null after a read.
  EXPECT_EQ(frame->HotTxtArray, nullptr);
  std::vector<uint16_t> plain = TextPlainUnits(*frame->Text());
  EXPECT_EQ(plain, Units({'a', 'b', 'c'}));
  Bytes again = WriteObject(*frame);
  // Written back the same but for the line handle, which never leaves the program.
  Bytes expected = stored;
  // The handle lies after the property part, the 4-byte presence word and the ten words, 40 bytes,
  // that precede it. The default 0x8001 is stored as 01 80 00 00, so clearing two bytes is enough.
  const size_t handleAt = FramePropertyPart(0x103).size() + 4 + 40;
  expected[handleAt] = 0;
  expected[handleAt + 1] = 0;
  EXPECT_EQ(again, expected);
}

// A zero presence word once left FrameFlag bit 8 set with no text information behind it.
TEST_F(TextObjects, AbsentTextInfoClearsItsFlag) {
  Bytes stored = FramePropertyPart(0x103);
  Bytes text = FrameTextPart(0, 0);
  stored.insert(stored.end(), text.begin(), text.end());
  auto object = ReadObject(kClassShapeTxtFRAME, stored);
  auto* frame = static_cast<ShapeTxtFRAME*>(object.get());
  EXPECT_EQ(frame->Info.FrameFlag, 0x3u);
  EXPECT_EQ(frame->TextInfo(), nullptr);
  Bytes noText = FramePropertyPart(0x103);
  // Information without text is a valid state of its own: the frame keeps its TextInfo but Text()
  // is null. The handle is passed as 0 so that the bytes written back match without an adjustment.
  Bytes part = FrameTextPart(1, 0, 0);
  noText.insert(noText.end(), part.begin(), part.end());
  auto withInfo = ReadObject(kClassShapeTxtFRAME, noText);
  auto* f2 = static_cast<ShapeTxtFRAME*>(withInfo.get());
  ASSERT_NE(f2->TextInfo(), nullptr);
  EXPECT_EQ(f2->Text(), nullptr);
  EXPECT_EQ(WriteObject(*f2), noText);
}

TEST_F(TextObjects, DamagedFrameTextIsRefused) {
  Bytes stored = FramePropertyPart(0x103);
  Bytes text = FrameTextPart(1, 1);
  // The text ends with three 2-byte units, so size minus 6 is the low byte of the first. Turning
  // 'a' into 14 makes 'b', 98, the token's count, far more than the single unit that follows.
  text[text.size() - 6] = 14;  // the paragraph's first unit opens a counted token
  stored.insert(stored.end(), text.begin(), text.end());
  MemoryFILE file(stored);
  TitleSTREAM stream(&file, false);
  ShapeTxtFRAME frame;
  EXPECT_THROW(frame.SerializeStream(stream), TitleERROR);
}

// Kept whole, user-property word included: unlike the frame's rows, the graphic's fields follow
// that word.
Bytes GraphicPropertyPart() {
  ShapeRECT rect;
  return WriteObject(rect);
}

TEST_F(TextObjects, GraphicTextStoredForms) {
  GraphTEXT g;
  const uint16_t units[3] = {'A', 0x4E2D, 'z'};
  g.SetText(units, 3);
  g.Flags = 5;
  g.OutputFlags = 1;
  g.LanguageByte = 1;
  g.Spacing[2] = -7;
  // The words cover both stored sizes of an effect: 0 and 1 are followed by 16 bytes, larger ones
  // by 80. The last word has four different bytes, so a wrong byte order would show.
  for (uint32_t word : {0u, 1u, 2u, 0x0D0C0B0Au}) {
    g.SetEffect(word);
    // Marks the final byte of the effect, so that a write or read that stops short is noticed.
    g.effect.back() = 0x77;
    Bytes first = WriteObject(g);
    ByteBUILDER want;
    want.Raw(GraphicPropertyPart()).U32(5).U32(1).U32(1).U32(3).U32(0x4000).U32(128).U32(0x4050204F).U32(0);
    want.bytes.insert(want.bytes.end(), {0, 1, 0, 0});
    want.U32(0).U32(0).U32(uint32_t(-7)).U32(1);
    // The stored units include a closing zero that the count of 3 leaves out.
    want.Units({'A', 0x4E2D, 'z', 0}).U32(word);
    Bytes rest(word <= 1 ? 16 : 80, 0);
    rest.back() = 0x77;
    want.Raw(rest);
    EXPECT_EQ(first, want.bytes) << word;
    auto back = ReadObject(kClassGraphTEXT, first);
    auto* read = static_cast<GraphTEXT*>(back.get());
    EXPECT_EQ(read->UnitCount, 3);
    EXPECT_EQ(read->EffectWord(), int64_t(word));
    EXPECT_EQ(WriteObject(*read), first);
    GraphTEXT copy;
    copy.CopyFrom(*read);
    EXPECT_EQ(copy.effect.size(), read->effect.size());
    EXPECT_EQ(WriteObject(copy), first);
  }
}

// In this older version the word after Flags is not OutputFlags, so the reader must leave that
// field at 0 instead of shifting the later ones. Writing at the current version adds the field,
// hence exactly four more bytes.
TEST_F(TextObjects, OldGraphicTextHasNoOutputFlags) {
  constexpr uint32_t kOld = 0x10020;
  ByteBUILDER old;
  old.Raw(GraphicPropertyPart()).U32(4).U32(0).U32(0).U32(0x3000).U32(96).U32(1).U32(2);
  old.bytes.insert(old.bytes.end(), {1, 2, 3, 4});
  old.U32(10).U32(20).U32(30).U32(0);
  auto back = ReadObject(kClassGraphTEXT, old.bytes, kOld);
  auto* g = static_cast<GraphTEXT*>(back.get());
  EXPECT_EQ(g->Flags, 4u);
  EXPECT_EQ(g->OutputFlags, 0u);
  EXPECT_EQ(g->UnitCount, 0);
  EXPECT_EQ(g->WidthScale, 0x3000);
  EXPECT_EQ(g->Size, 96);
  EXPECT_EQ(g->LayoutByte, 3);
  EXPECT_EQ(g->Spacing[2], 30);
  EXPECT_EQ(WriteObject(*g).size(), old.bytes.size() + 4);
}

TEST_F(TextObjects, GraphicTextLengthsFromTheFileAreChecked) {
  // As signed numbers the first two are -1 and the largest positive value, and adding one for the
  // closing zero would wrap or overflow them. The third is an ordinary number, but 40 units need
  // 80 bytes and the file holds far fewer.
  for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 40u}) {
    ByteBUILDER b;
    b.Raw(GraphicPropertyPart()).U32(0).U32(0).U32(1).U32(count).U32(0x4000).U32(128).U32(0).U32(0);
    b.U32(0).U32(0).U32(0).U32(0).U32(0).Units({'a', 0});
    MemoryFILE file(b.bytes);
    TitleSTREAM stream(&file, false);
    GraphTEXT g;
    EXPECT_THROW(g.SerializeStream(stream), TitleERROR) << count;
  }
}

TEST_F(TextObjects, PlainTextOfTokens) {
  struct Case {
    const char* name;
    Units units;
    Units plain;
  };
  // A group 19 with value 256 gives the text after its 0xF8F1 unit, so 22, 40, 41 are dropped and
  // 'x', 'y' kept; with 300 the whole group is skipped. Annotation groups 15 ... 21 and phonetic
  // groups 4 ... 5 are skipped with their contents, and stray control units give nothing.
  const Case cases[] = {
      {"characters and formats", {'a', 6, 1, 6, 'b', 8, 3, 0, 0, 8}, {'a', 'b'}},
      {"line break", {'a', 24, 'b'}, {'a', 13, 10, 'b'}},
      {"plain group", {19, 256, 22, 40, 41, 0xF8F1, 'x', 'y', 21, 'z'}, {'x', 'y', 'z'}},
      {"other group", {19, 300, 22, 0xF8F1, 'x', 21}, {}},
      {"marks and groups", {12, 1, 0x3105, 12, 'q', 15, 256, 'r', 21, 4, 's', 5}, {'q'}},
      {"controls below 32", {21, 22, 28, 29, 0x3000}, {0x3000}},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> out;
    ASSERT_EQ(ExtractPlainText(out, c.units.data(), c.units.data() + c.units.size()), 1);
    ASSERT_FALSE(out.empty());
    // The extractor ends its output with a zero, which is removed before comparing. An input
    // without plain text therefore still gives one unit.
    EXPECT_EQ(out.back(), 0) << c.name;
    out.pop_back();
    EXPECT_EQ(out, c.plain) << c.name;
  }
  // The id's low word comes first: 2 + (1 << 16) is 0x10002.
  Units mark = {8, kHotTextMarkKind, 0x0002, 0x0001, 8};
  EXPECT_TRUE(IsHotTextMark(mark.data(), mark.data() + mark.size()));
  EXPECT_EQ(HotTextMarkId(mark.data()), 0x10002);
}

// Runs the built tool through the shell with its output sent to a file beside the title, then
// returns that text. std::system gives a wait status, not an exit code, so it is decoded; a run
// that did not exit normally reports -1.
std::string RunInfo(const std::string& path, int* status) {
  const std::string out = path + ".txt";
  const std::string command = std::string("'") + CV_BINARY_DIR + "/tools/cvinfo/cvinfo' '" + path + "' >'" + out + "'";
  int raw = std::system(command.c_str());
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A title with every text class opens; cvinfo prints each object's plain text.
TEST_F(TextObjects, TitleWithTextObjectsOpensAndPrintsItsText) {
  titlewriter::TitleBUILDER builder("Texts");
  PageNODE& page = builder.AddPage("Home");
  builder.AddObject(page, "Story", kClassShapeTxtFRAME, MakeFrame());
  auto graphic = std::make_unique<GraphTEXT>();
  const uint16_t units[4] = {'T', 'i', 0x4E2D, '"'};
  graphic->SetText(units, 4);
  graphic->SetEffect(3);
  builder.AddObject(page, "Title", kClassGraphTEXT, std::move(graphic));
  builder.AddObject(page, "Empty", kClassShapeTxtFRAME);
  const std::string dir = ::testing::TempDir() + "text_objects_title";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/texts.cvr";
  ASSERT_TRUE(builder.WriteRuntime(path));

  CorvaneDoc doc;
  ASSERT_EQ(doc.OpenRuntimeFile(path), 1);
  PageNODE* first = doc.GetFirstPage();
  ASSERT_NE(first, nullptr);
  // A page's objects may be read only on demand, so they are loaded before the children are
  // counted.
  if (!first->IsContentLoaded()) first->LoadContentOnDemand();
  ASSERT_EQ(first->GetChildCount(), 3);
  auto* frame = dynamic_cast<ShapeTxtFRAME*>(static_cast<ObjectNODE*>(first->GetChildAt(0))->GetShapeRaw());
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->Text(), nullptr);
  EXPECT_EQ(frame->Text()->sections.First()->paragraphs.count, 2);

  int status = -1;
  std::string info = RunInfo(path, &status);
  EXPECT_EQ(status, 0) << info;
  // The tool prints UTF-8, where 0x4E2D is E4 B8 AD, and shows line breaks as the visible
  // characters \r\n. The quote in the graphic's text likewise gets a backslash.
  EXPECT_NE(info.find("      Text \"Hix\\r\\n\xE4\xB8\xAD\\r\\nend\"\n"), std::string::npos) << info;
  EXPECT_NE(info.find("      Text \"Ti\xE4\xB8\xAD\\\"\"\n"), std::string::npos) << info;
  EXPECT_NE(info.find("      Text none\n"), std::string::npos) << info;
}

}  // namespace

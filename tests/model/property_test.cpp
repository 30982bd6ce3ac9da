/*
 * Checks script properties from three sides: access by name, the stored byte form, and copying.
 * The stream tests write an object with StreamBytes and read it into another with ReadStream,
 * whose result is the number of bytes left over, so zero shows that the reader used up exactly
 * what the writer made. Damage is made by changing single bytes or by building streams by hand,
 * and must end in a TitleERROR.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/actions.h"
#include "model/classfactory.h"
#include "model/scriptarray.h"
#include "model/settings.h"
#include "model/userprop.h"
#include "stream_helpers.h"
#include "test_classes.h"

namespace {

// SetUp runs before each test, so the same codes are registered repeatedly within one process;
// RegisterTestClasses ignores the results of those calls.
class PropertyTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

TEST_F(PropertyTest, EighthPixelNamesAreExchangedInPixels) {
  TestBOX box;
  EXPECT_EQ(box.SetInt("_Left", 10), kPropChanged);
  // Ten pixels are stored as 80 eighths.
  EXPECT_EQ(box._Left, 80);
  // Another letter case finds the same row, and an equal value is reported as unchanged.
  EXPECT_EQ(box.SetInt("_left", 10), kPropUnchanged);
  box._Left = -9;
  int32_t i = 0;
  EXPECT_EQ(box.GetInt("_Left", &i), 1);
  // -9 eighths are -1.125 pixels. The int form cuts towards zero and gives -1, where rounding down
  // would give -2.
  EXPECT_EQ(i, -1);
  double d = 0;
  EXPECT_EQ(box.GetDouble("_Left", &d), 1);
  EXPECT_EQ(d, -1.125);
  box._Left = 16;
  EXPECT_EQ(box.SetDouble("_Left", 2.0), kPropUnchanged);
  box.PenColor = 2;
  // 2.7 counts as a change from 2, although cutting off the fraction stores 2 again.
  EXPECT_EQ(box.SetDouble("PenColor", 2.7), kPropChanged);
  EXPECT_EQ(box.PenColor, 2);
  // Out-of-range doubles saturate instead of being undefined.
  EXPECT_EQ(box.SetDouble("PenColor", 1e300), kPropChanged);
  EXPECT_EQ(box.PenColor, INT32_MAX);
  // NaN has no nearest integer and is stored as 0.
  EXPECT_EQ(box.SetDouble("PenColor", NAN), kPropChanged);
  EXPECT_EQ(box.PenColor, 0);
  // An int set on a double row goes through SetDouble.
  EXPECT_EQ(box.SetInt("Angle", 3), kPropChanged);
  EXPECT_EQ(box.Angle, 3.0);
  box.Angle = -2.9;
  EXPECT_EQ(box.GetInt("Angle", &i), 1);
  // Cut towards zero again: -2.9 reads as -2.
  EXPECT_EQ(i, -2);
}

TEST_F(PropertyTest, AccessorsRefuseMissingNamesAndWrongTypes) {
  TestBOX box;
  std::string s;
  int32_t i;
  IntARRAY* arr = nullptr;
  EXPECT_EQ(box.SetInt("Nothing", 1), kPropNotSet);
  // Label exists but is a string row; a wrong type gets the same answer as a missing name.
  EXPECT_EQ(box.SetInt("Label", 1), kPropNotSet);
  EXPECT_EQ(box.GetString("_Left", &s), kPropNotSet);
  EXPECT_EQ(box.GetInt("Label", &i), kPropNotSet);
  EXPECT_EQ(box.GetIntArray("Label", &arr), kPropNotSet);
  EXPECT_EQ(box.SetString("Label", "Abc"), kPropChanged);
  EXPECT_EQ(box.SetString("Label", "Abc"), kPropUnchanged);
  // Only row names ignore letter case. A string value that differs just in case is a change.
  EXPECT_EQ(box.SetString("Label", "abc"), kPropChanged);
  EXPECT_EQ(box.Label, "abc");
}

TEST_F(PropertyTest, ObjectAndArrayAccessors) {
  PageSCRIPT page;
  LinkSCRIPT link;
  link.PageName = "Next";
  EXPECT_EQ(page.SetObject("AutoLink", &link, kClassLinkSCRIPT), kPropChanged);
  ASSERT_NE(page.AutoLink.get(), nullptr);
  // SetObject stores a copy, so the caller's link on the stack stays its own.
  EXPECT_NE(page.AutoLink.get(), &link);
  EXPECT_EQ(page.AutoLink->PageName, "Next");
  // The class code passed in must fit the row, even when the object itself would.
  EXPECT_EQ(page.SetObject("AutoLink", &link, kClassSoundSCRIPT), kPropNotSet);
  ScriptBASE* got = nullptr;
  EXPECT_EQ(page.GetObject("autolink", &got, kClassLinkSCRIPT), 1);
  // GetObject makes no copy: it hands out the object the page still owns, so the caller must not
  // delete it.
  EXPECT_EQ(got, page.AutoLink.get());
  EXPECT_EQ(page.SetObject("AutoLink", nullptr, kClassLinkSCRIPT), kPropChanged);
  EXPECT_EQ(page.AutoLink.get(), nullptr);

  SimpleMOVE move;
  // The path is a flat list of x, y pairs: point 1 is elements 2 and 3, here 30 and 40. Point 2
  // would start past the end and reads as 0.
  IntARRAY path{10, 20, 30, 40};
  EXPECT_EQ(move.SetIntArray("Path", &path), kPropChanged);
  EXPECT_EQ(move.GetPoint(1).x, 30);
  EXPECT_EQ(move.GetPoint(1).y, 40);
  EXPECT_EQ(move.GetPoint(2).x, 0);
  EXPECT_EQ(move.SetIntArray("Path", nullptr), kPropChanged);
  EXPECT_EQ(move.Path, nullptr);
}

TEST_F(PropertyTest, FindPropInTableMatchesAsciiCaseOnly) {
  SoundSCRIPT sound;
  const PropertyDESC* row = sound.FindProp("soundfile");
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->name, "SoundFile");
  EXPECT_EQ(row->type, kPropFileName);
  // Bytes of a double-byte name never fold to ASCII letters.
  EXPECT_EQ(sound.FindProp("\xD2\xF4\xC0\xD6"), nullptr);
  // The first reserve row of PageSCRIPT follows LBDbClk.
  PageSCRIPT page;
  PropTABLE rows = page.GetPropTable();
  const PropertyDESC* reserve = FindPropInTable(rows, "_________");
  ASSERT_NE(reserve, nullptr);
  // The result points into the table itself, so the subtraction gives the row's index. A row added
  // before it would shift this number.
  EXPECT_EQ(reserve - rows.data(), 15);
  EXPECT_EQ(FindPropInTable(rows, ""), nullptr);
}

TEST_F(PropertyTest, EnumerationVisitsBaseRowsFirst) {
  KeyboardSCRIPT key;
  std::vector<std::string> names;
  // The callback captures nothing and reaches the vector through the user pointer given as the
  // last argument.
  key.EnumProps([](ScriptBASE&, int, const PropertyDESC& row, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(row.name);
  }, &names);
  EXPECT_EQ(names, (std::vector<std::string>{"Order", "ProgramText", "EffectScript", "LinkScript", "Key", "OnlyOnce",
                                             "Remember", "UseKeyDown"}));
}

// Golden bytes worked out by hand from the stored form of each class.
TEST_F(PropertyTest, GoldenBytesOfSmallObjects) {
  struct Case {
    uint16_t code;
    std::vector<uint8_t> bytes;
  };
  // A zero presence word. It stands for an absent object, and at the end of an object it says that
  // there are no user properties.
  const std::vector<uint8_t> none = {0, 0, 0, 0};
  auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<uint8_t> emptyString = {0, 0, 0, 0, 0};
  const Case cases[] = {
      {kClassScriptBASE, none},
      {kClassSimpleDELAY, cat({{10, 0, 0, 0}, none})},
      {kClassSimpleERASE, cat({emptyString, none})},
      // Switch: code 110, then SimpleOFFSET (name, dx, dy, user word), then the step's user word.
      {kClassSimpleEFFECT, cat({{110, 0}, emptyString, {0, 0, 0, 0, 0, 0, 0, 0}, none, none})},
      {kClassLinkSCRIPT, cat({{0, 0, 0, 0}, emptyString, {0, 0, 0, 0}, emptyString, {0, 0, 0, 0}, emptyString,
                              {0, 0, 0, 0}, {7, 0, 0, 0, 'h', 't', 't', 'p', ':', '/', '/', 0}, none})},
      {kClassHoldSCRIPT, cat({{0, 0, 0, 0}, none, {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, none,
                              {0, 0, 0, 0, 0xFF, 0xFF, 0x80, 0x02, 0, 0, 0, 0, 30, 0, 0, 0}, none})},
  };
  for (const Case& c : cases) {
    auto object = MakeByClassCode(c.code);
    ASSERT_NE(object, nullptr);
    // The object is fresh from the factory, so the bytes also pin the default values, such as the
    // 10 of SimpleDELAY. Changing a default breaks this test even if the layout stays the same.
    EXPECT_EQ(StreamBytes(*object), c.bytes) << "class " << c.code;
    auto back = MakeByClassCode(c.code);
    EXPECT_EQ(ReadStream(*back, c.bytes), 0u) << "class " << c.code;
  }
}

TEST_F(PropertyTest, PresenceWordsAreWrittenAsOne) {
  FeedbackSCRIPT feedback;
  feedback.LinkScript.reset(new LinkSCRIPT);
  std::vector<uint8_t> bytes = StreamBytes(feedback);
  // Order, empty ProgramText, EffectScript absent, then LinkScript present.
  ASSERT_GT(bytes.size(), 17u);
  // Order takes 4 bytes and the empty ProgramText 5, so the two presence words fill bytes 9 to 16.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 9, bytes.begin() + 17), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
}

// Every row with a minimum version: a stream of the version before holds nothing of it and the
// member keeps its default; from that version on it is read.
TEST_F(PropertyTest, SinceVersionsGateRows) {
  struct Case {
    uint16_t code;  // 0: TitleSCRIPT
    const char* name;
    uint32_t since;
    bool text;
    // For TitleName, "xyz" takes 4 + 3 + 1 = 8 bytes and NewWindow, of the same version, adds 4.
    // For NewWindow the string is empty, so the sum is 5 + 4.
    size_t delta;
  };
  // delta: bytes the rows of that version add (rows sharing a version come together).
  const Case cases[] = {
      {kClassLinkSCRIPT, "TitleName", 0x10001, true, 8 + 4},   {kClassLinkSCRIPT, "NewWindow", 0x10001, false, 5 + 4},
      {kClassLinkSCRIPT, "ProgramName", 0x10006, true, 8},      {kClassLinkSCRIPT, "WWWAddress", 0x1000A, true, 8},
      {kClassLinkSCRIPT, "bWaitForEnd", 0x1000D, false, 4},     {kClassSimpleAPPEAR, "BringToTop", 0x10003, false, 4},
      {kClassSimpleMOVE, "RotateSpeed", 0x10042, false, 4},     {kClassEffectSCRIPT, "Repeatable", 0x10031, false, 8},
      {kClassEffectSCRIPT, "RepTimes", 0x10031, false, 8},      {kClassKeyboardSCRIPT, "OnlyOnce", 0x1000B, false, 4 + 5},
      {kClassKeyboardSCRIPT, "Remember", 0x1000B, true, 4 + 8}, {kClassKeyboardSCRIPT, "UseKeyDown", 0x1000F, false, 4},
      {kClassWindowSTYLE, "DefBackColor", 0x10007, false, 4},   {kClassWindowSTYLE, "BlackScreen", 0x10043, false, 4},
      {0, "FlashDir", 0x10041, true, 8},
  };
  auto make = [](uint16_t code) -> std::unique_ptr<ScriptBASE> {
    // The factory makes nothing for code 0, so the title settings are built directly.
    if (code == 0) return std::make_unique<TitleSCRIPT>();
    return MakeByClassCode(code);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = make(c.code);
    if (c.text)
      ASSERT_EQ(source->SetString(c.name, "xyz"), kPropChanged);
    else
      ASSERT_EQ(source->SetInt(c.name, 12345), kPropChanged);
    // The same object is written just below and just at the row's version, so the size difference
    // comes from the rows that version brings in.
    auto before = StreamBytes(*source, c.since - 1);
    auto from = StreamBytes(*source, c.since);
    EXPECT_EQ(from.size(), before.size() + c.delta);

    // Three objects are compared: old reads the stream without the row, fresh is never read into
    // and shows the default, and now reads the stream with the row.
    auto old = make(c.code);
    EXPECT_EQ(ReadStream(*old, before, c.since - 1), 0u);
    auto fresh = make(c.code);
    auto now = make(c.code);
    EXPECT_EQ(ReadStream(*now, from, c.since), 0u);
    if (c.text) {
      std::string a, b, d;
      old->GetString(c.name, &a);
      fresh->GetString(c.name, &d);
      now->GetString(c.name, &b);
      EXPECT_EQ(a, d);
      EXPECT_EQ(b, "xyz");
    } else {
      int32_t a = 0, b = 0, d = 0;
      old->GetInt(c.name, &a);
      fresh->GetInt(c.name, &d);
      now->GetInt(c.name, &b);
      EXPECT_EQ(a, d);
      EXPECT_EQ(b, 12345);
    }
  }
}

TEST_F(PropertyTest, ScriptArraysRoundTripAndRefuseOtherClasses) {
  EffectSCRIPT effect;
  EXPECT_EQ(ReadStream(effect, StreamBytes(effect)), 0u);
  // An array that was never made comes back as null, while the empty one below comes back as an
  // array of size 0 that still knows its element class.
  EXPECT_EQ(effect.Effects, nullptr);

  effect.Effects = std::make_unique<ScriptARRAY>(kClassSimpleEFFECT);
  auto bytes = StreamBytes(effect);
  EffectSCRIPT back;
  EXPECT_EQ(ReadStream(back, bytes), 0u);
  ASSERT_NE(back.Effects, nullptr);
  EXPECT_EQ(back.Effects->GetSize(), 0);
  EXPECT_EQ(back.Effects->elementClass, kClassSimpleEFFECT);

  auto* step = new SimpleEFFECT;
  // SetCode also replaces the held object, which is why the next line can cast it to SimpleFLASH.
  step->Switch.SetCode(kClassSimpleFLASH);
  static_cast<SimpleFLASH*>(step->Switch.object.get())->ObjectName = "Star";
  effect.Effects->Add(step);
  bytes = StreamBytes(effect);
  EffectSCRIPT two;
  EXPECT_EQ(ReadStream(two, bytes), 0u);
  ASSERT_EQ(two.Effects->GetSize(), 1);
  auto* read = static_cast<SimpleEFFECT*>(two.Effects->GetAt(0));
  EXPECT_EQ(read->Switch.code, kClassSimpleFLASH);
  EXPECT_EQ(static_cast<SimpleFLASH*>(read->Switch.object.get())->ObjectName, "Star");

  // The element class sits right after the presence word: make it a LinkSCRIPT array.
  auto wrong = bytes;
  // Overwriting the low byte is enough, because the codes here are below 256 and the high byte is
  // already zero.
  wrong[4] = uint8_t(kClassLinkSCRIPT);
  EffectSCRIPT refused;
  EXPECT_THROW(ReadStream(refused, wrong), TitleERROR);
  // A step may hold only a simple action: make the switch code a PageSCRIPT.
  auto badStep = bytes;
  // Ten bytes come before the first step: the presence word takes 4, the element class and the
  // count together 6. The step then begins with its switch code.
  badStep[10] = uint8_t(kClassPageSCRIPT);
  EffectSCRIPT refusedStep;
  EXPECT_THROW(ReadStream(refusedStep, badStep), TitleERROR);
}

TEST_F(PropertyTest, DamagedLengthsAndCountsThrow) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // SimpleMOVE: ObjectName, Mode, Times, RotateOption, RotateSpeed, Speed, Path, CurveFlag.
  std::vector<uint8_t> prefix = {0, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) prefix.insert(prefix.end(), {1, 0, 0, 0});
  auto with = [&](std::initializer_list<uint8_t> tail) {
    auto b = prefix;
    b.insert(b.end(), tail);
    return b;
  };
  // The huge array claims 0x7FFFFFFF ints, whose size in bytes does not fit in 32 bits. The one
  // past the end claims 3 ints but holds 1, and the truncated case stops inside the presence word.
  // Each must give a TitleERROR, not a failed allocation or a partly read object.
  const Case cases[] = {
      {"huge string", {0xFF, 0xFF, 0xFF, 0xFF, 0}},
      {"string past end", {9, 0, 0, 0, 'a', 'b'}},
      {"huge int array", with({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"int array past end", with({1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0})},
      {"truncated", with({1, 0})},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SimpleMOVE move;
    EXPECT_THROW(ReadStream(move, c.bytes), TitleERROR) << c.what;
  }
}

TEST_F(PropertyTest, UserPropertiesAreCountedOwnedAndCopied) {
  TestBOX box;
  auto name = std::make_unique<UserPROP>("Score", kPropInt);
  name->intValue = 42;
  box.userProps.push_back(std::move(name));
  auto text = std::make_unique<UserPROP>("Note", kPropString);
  text->text = "hello";
  box.userProps.push_back(std::move(text));
  auto obj = std::make_unique<UserPROP>("Extra", kPropFirstObject);
  obj->object = std::make_unique<ScriptBASE>();
  box.userProps.push_back(std::move(obj));
  box.userProps.push_back(std::make_unique<UserPROP>("Odd", 300));
  // The constructor turned type 300 into 0, so this property has a name but no usable type. It is
  // still stored and counted below.
  EXPECT_EQ(box.userProps.back()->type, 0);

  auto bytes = StreamBytes(box);
  TestBOX back;
  // A reader in step with the writer: nothing is left over.
  EXPECT_EQ(ReadStream(back, bytes), 0u);
  ASSERT_EQ(back.userProps.size(), 4u);
  EXPECT_EQ(back.userProps[0]->name, "Score");
  EXPECT_EQ(back.userProps[0]->intValue, 42);
  EXPECT_EQ(back.userProps[1]->text, "hello");
  ASSERT_NE(back.userProps[2]->object, nullptr);
  // Writing the read object again must give the same bytes, which also covers the entries not
  // looked at one by one.
  EXPECT_EQ(StreamBytes(back), bytes);

  TestBOX copy;
  copy.CopyFrom(box);
  ASSERT_EQ(copy.userProps.size(), 4u);
  EXPECT_NE(copy.userProps[0].get(), box.userProps[0].get());
  EXPECT_NE(copy.userProps[2]->object.get(), box.userProps[2]->object.get());
  // Clearing the originals first shows that the copies do not lean on them.
  box.userProps.clear();
  EXPECT_EQ(copy.userProps[1]->text, "hello");
}

TEST_F(PropertyTest, UserPropertyObjectsNestOnlySoDeep) {
  // A plain object whose user property holds a plain object ... past the nesting limit.
  std::vector<uint8_t> bytes;
  // A plain object stores nothing but its user properties, so 20 bytes make one level; type 100 is
  // the class code of ScriptBASE. The closing zero word ends the innermost object. The stream is
  // well formed throughout, so only the depth limit can stop the reader.
  for (int i = 0; i < 200; ++i) {
    bytes.insert(bytes.end(), {1, 0, 0, 0, 1, 0, 0, 0});       // presence, count 1
    bytes.insert(bytes.end(), {1, 0, 0, 0, 'x', 0, 100, 0});  // name "x", type 100
    bytes.insert(bytes.end(), {1, 0, 0, 0});                   // object present
  }
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  ScriptBASE object;
  // Caught by hand because the error code is checked as well as the exception type.
  try {
    ReadStream(object, bytes);
    FAIL() << "no exception";
  } catch (const TitleERROR& e) {
    EXPECT_EQ(e.code, kTitleTooDeep);
  }
}

TEST_F(PropertyTest, CopyFromDuplicatesOwnedMembers) {
  PageSCRIPT page;
  page.AutoLink.reset(new LinkSCRIPT);
  page.AutoLink->PageName = "B";
  page.KeyActions = std::make_unique<ScriptARRAY>(kClassKeyboardSCRIPT);
  auto* key = new KeyboardSCRIPT;
  key->Key = 65;
  page.KeyActions->Add(key);
  PageSCRIPT copy;
  copy.CopyFrom(page);
  ASSERT_NE(copy.AutoLink.get(), nullptr);
  EXPECT_NE(copy.AutoLink.get(), page.AutoLink.get());
  EXPECT_EQ(copy.AutoLink->PageName, "B");
  ASSERT_EQ(copy.KeyActions->GetSize(), 1);
  // The array elements are duplicated too, not just the array around them.
  EXPECT_NE(copy.KeyActions->GetAt(0), key);
  EXPECT_EQ(static_cast<KeyboardSCRIPT*>(copy.KeyActions->GetAt(0))->Key, 65);
  // Equal streams cover the stored members that are not compared above.
  EXPECT_EQ(StreamBytes(copy), StreamBytes(page));
}

}  // namespace

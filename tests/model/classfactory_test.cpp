/*
 * Checks the factory that turns a numeric class code into a new object, first for the built-in
 * codes and then for makers registered over a range. It also checks which sub-objects a new object
 * starts with and when a compiled program is handed to the release hook. The tests that install a
 * range maker or a hook take it out again with a null pointer, because both outlive the test body.
 */
#include "model/classfactory.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "model/actions.h"
#include "model/settings.h"

namespace {

// The maker lambda captures nothing, so it reports its calls through these globals.
int g_partCalls = 0;
uint16_t g_lastPartCode = 0;

TEST(ClassFactory, ModelCodesMakeTheirClasses) {
  struct Case {
    uint16_t code;
    // A reference, because type_info cannot be copied; what typeid refers to lives until the
    // program ends.
    const std::type_info& type;
  };
  const Case cases[] = {
      {100, typeid(ScriptBASE)},    {101, typeid(MenuITEM)},     {102, typeid(PopupMENU)},
      {103, typeid(GadgetITEM)},    {104, typeid(WindowSTYLE)},  {105, typeid(SoundSCRIPT)},
      {106, typeid(MotionSCRIPT)},  {107, typeid(EnterSCRIPT)},  {108, typeid(HoldSCRIPT)},
      {109, typeid(EnterSCRIPT)},   {110, typeid(SimpleOFFSET)}, {111, typeid(SimpleAPPEAR)},
      {112, typeid(SimpleERASE)},   {113, typeid(SimpleFLASH)},  {114, typeid(SimpleMOVE)},
      {115, typeid(SimpleEFFECT)},  {116, typeid(EffectSCRIPT)}, {117, typeid(LinkSCRIPT)},
      {118, typeid(FeedbackSCRIPT)}, {119, typeid(KeyboardSCRIPT)}, {120, typeid(DragAndDROP)},
      {121, typeid(TimeACTION)},    {122, typeid(PaletteUSE)},   {123, typeid(ReadUSE)},
      {125, typeid(PageSCRIPT)},    {126, typeid(ObjectSCRIPT)}, {131, typeid(CommandSCRIPT)},
      {132, typeid(SimpleDELAY)},   {133, typeid(SimpleCOMMAND)}, {134, typeid(SimpleROTATE)},
      {135, typeid(SimplePRINT)},
  };
  for (const Case& c : cases) {
    auto object = MakeByClassCode(c.code);
    ASSERT_NE(object, nullptr) << c.code;
    // typeid of the dereferenced pointer gives the dynamic type, so a maker that returned a base
    // class would fail here. Codes 107 and 109 share EnterSCRIPT.
    EXPECT_EQ(typeid(*object), c.type) << c.code;
  }
}

TEST(ClassFactory, UnlistedCodesMakeNothing) {
  for (uint16_t code : {0, 99, 124, 136, 300, 310, 319, 329, 419, 621, 2048, 65535})
    EXPECT_EQ(MakeByClassCode(code), nullptr) << code;
  // Code 117 already makes a LinkSCRIPT and cannot be taken over; 4000 is refused as well.
  EXPECT_FALSE(RegisterClassCode(117, [](uint16_t) -> ScriptBASE* { return nullptr; }));
  EXPECT_FALSE(RegisterClassCode(4000, [](uint16_t) -> ScriptBASE* { return nullptr; }));
}

TEST(ClassFactory, RegisteredRangesReachTheirMaker) {
  ASSERT_TRUE(RegisterClassRange(420, 620, [](uint16_t code) -> ScriptBASE* {
    ++g_partCalls;
    g_lastPartCode = code;
    // A maker may decline a code inside its range, and the caller then gets null.
    return code == 430 ? new ScriptBASE : nullptr;
  }));
  EXPECT_EQ(MakeByClassCode(420), nullptr);
  EXPECT_EQ(g_lastPartCode, 420);
  EXPECT_EQ(MakeByClassCode(620), nullptr);
  EXPECT_EQ(g_lastPartCode, 620);
  EXPECT_NE(MakeByClassCode(430), nullptr);
  EXPECT_EQ(MakeByClassCode(621), nullptr);
  // Both ends belong to the range: 420, 620 and 430 reached the maker, while 621 did not.
  EXPECT_EQ(g_partCalls, 3);
  RegisterClassRange(420, 620, nullptr);
  EXPECT_EQ(MakeByClassCode(430), nullptr);
}

TEST(ClassFactory, DefaultSubObjects) {
  TitleSCRIPT title;
  EXPECT_NE(title.PaletteUse.get(), nullptr);
  EXPECT_NE(title.ReadUse.get(), nullptr);
  EXPECT_NE(title.WindowsStyle.get(), nullptr);
  ASSERT_EQ(title.PaletteUse->Colors->size(), 256u);
  EXPECT_EQ(uint32_t((*title.PaletteUse->Colors)[43]), 0x333333u);
  PageSCRIPT page;
  // Enter and exit scripts must be two objects, or editing one would change the other.
  EXPECT_NE(page.EnterScript.get(), page.ExitScript.get());
  ObjectSCRIPT object;
  EXPECT_NE(object.HoldScript.get(), nullptr);
  MenuITEM item;
  EXPECT_NE(item.Feedback.get(), nullptr);
  SimpleEFFECT step;
  EXPECT_EQ(step.Switch.code, kClassSimpleOFFSET);
  EXPECT_NE(dynamic_cast<SimpleOFFSET*>(step.Switch.object.get()), nullptr);
  LinkSCRIPT link;
  EXPECT_EQ(link.WWWAddress, "http://");
}

int g_released = 0;

TEST(ClassFactory, FeedbackReleasesItsCompiledProgram) {
  SetCodeBufferRelease([](CodeBUFFER*, int flags) {
    EXPECT_EQ(flags, 3);
    ++g_released;
  });
  static int fake;
  {
    FeedbackSCRIPT feedback;
    feedback.compiled = reinterpret_cast<CodeBUFFER*>(&fake);
    FeedbackSCRIPT other;
    feedback.CopyFrom(other);
    EXPECT_EQ(feedback.compiled, nullptr);
    feedback.compiled = reinterpret_cast<CodeBUFFER*>(&fake);
  }
  // CopyFrom released the first program and the destructor the second, which is why the objects
  // sit in an inner block that ends before this check.
  EXPECT_EQ(g_released, 2);
  SetCodeBufferRelease(nullptr);
}

}  // namespace

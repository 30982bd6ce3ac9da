/*
 * Supplies two small script classes for the model tests: a box with rows of several types and a
 * group that stores a list of child objects. RegisterTestClasses must run before the factory can
 * make either by code.
 */
#include "test_classes.h"

namespace {
constexpr PropertyDESC kTestBoxProps[] = {
    PropInt<&TestBOX::_Left>("_Left"),
    PropInt<&TestBOX::_Top>("_Top"),
    PropInt<&TestBOX::PenColor>("PenColor"),
    PropDouble<&TestBOX::Angle>("Angle", 0x10020),
    PropString<&TestBOX::Label>("Label"),
};
}  // namespace

CV_DEFINE_PROPERTIES(TestBOX, ScriptBASE, kTestBoxProps)

void TestGROUP::SerializeStream(TitleSTREAM& stream) {
  // Older versions hold nothing here, and children is left untouched.
  if (stream.version < 0x10030) return;
  if (stream.IsStoring()) {
    // An empty list is written as absent and so reads back as null.
    bool present = children && children->count > 0;
    stream.WritePresence(present);
    if (present) children->SerializeInline(nullptr, stream);
    return;
  }
  children.reset();
  if (!stream.ReadPresence()) return;
  children = std::make_unique<ObjectLIST>();
  children->SerializeInline(nullptr, stream);
}

void TestGROUP::CopyFrom(const ScriptBASE& source) {
  ScriptBASE::CopyFrom(source);
  const auto& other = static_cast<const TestGROUP&>(source);
  // Dropped first, so a source without children leaves none behind.
  children.reset();
  if (other.children) {
    children = std::make_unique<ObjectLIST>();
    children->CopyFrom(*other.children);
  }
}

void RegisterTestClasses() {
  RegisterClassCode(kTestBoxCode, [](uint16_t) -> ScriptBASE* { return new TestBOX; });
  RegisterClassCode(kClassGroupShape, [](uint16_t) -> ScriptBASE* { return new TestGROUP; });
}

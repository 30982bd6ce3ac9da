#pragma once
// One row of a class's property table. A row reaches its member through a typed accessor made
// from a pointer to member, never through a byte offset.
//
// A table is a constexpr array of rows in stream order, for example:
//   constexpr PropertyDESC kSoundProps[] = {
//       PropInt<&SoundSCRIPT::Times>("Times"),
//       PropFileName<&SoundSCRIPT::SoundFile>("SoundFile"),
//       PropObject<&PageSCRIPT::AutoLink>("AutoLink", 117),
//       PropInt<&LinkSCRIPT::bWaitForEnd>("bWaitForEnd", 0x1000D),  // since version 1.13
//   };

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

class ScriptBASE;
class ScriptARRAY;
class ObjectSLOT;
struct ScriptSWITCH;

using IntARRAY = std::vector<int32_t>;
using StringARRAY = std::vector<std::string>;

// Property type codes; 100 and above: an owned object of that class code.
enum : uint16_t {
  kPropUnknown = 0,
  kPropInt = 1,
  kPropDouble = 2,
  kPropString = 3,
  kPropFileName = 4,
  kPropIntArray = 5,
  kPropStringArray = 6,
  kPropScriptArray = 7,
  kPropSubObject = 8,
  kPropFirstObject = 100,
};

// The type's name in property dumps.
const char* PropTypeName(uint16_t type);

struct PropertyDESC {
  using IntMember = int32_t& (*)(ScriptBASE&);
  using DoubleMember = double& (*)(ScriptBASE&);
  using StringMember = std::string& (*)(ScriptBASE&);
  using IntArrayMember = std::unique_ptr<IntARRAY>& (*)(ScriptBASE&);
  using StringArrayMember = std::unique_ptr<StringARRAY>& (*)(ScriptBASE&);
  using ScriptArrayMember = std::unique_ptr<ScriptARRAY>& (*)(ScriptBASE&);
  using SwitchMember = ScriptSWITCH& (*)(ScriptBASE&);
  using ObjectMember = ObjectSLOT& (*)(ScriptBASE&);
  using Member = std::variant<std::monostate, IntMember, DoubleMember, StringMember, IntArrayMember,
                              StringArrayMember, ScriptArrayMember, SwitchMember, ObjectMember>;
  // Which class codes a sub object may hold; null accepts any the factory makes.
  using AcceptsCode = bool (*)(uint16_t code);

  const char* name;
  uint32_t uiStringId;
  uint16_t type;
  Member member;
  uint32_t reserved;
  uint32_t minVersion;
  // Script arrays: the class code every element must have (0 accepts any).
  uint16_t elementClass = 0;
  AcceptsCode accepts = nullptr;

  // The member of `object` when this row's accessor is of kind M, else null.
  template <class M>
  auto* Get(ScriptBASE& object) const {
    const M* fn = std::get_if<M>(&member);
    return fn ? &(*fn)(object) : nullptr;
  }
};

using PropTABLE = std::span<const PropertyDESC>;

namespace propdetail {
template <auto M>
struct MemberOf;
template <class C, class T, T C::*M>
struct MemberOf<M> {
  using Class = C;
  using Type = T;
};
template <auto M, class R>
R& Access(ScriptBASE& o) {
  return static_cast<typename MemberOf<M>::Class&>(o).*M;
}
// Int rows may sit on signed or unsigned 32-bit members (colours are COLORREF).
template <auto M>
int32_t& AccessInt(ScriptBASE& o) {
  auto& m = static_cast<typename MemberOf<M>::Class&>(o).*M;
  static_assert(sizeof(m) == 4, "an int property needs a 32-bit member");
  if constexpr (std::is_same_v<std::remove_reference_t<decltype(m)>, uint32_t>)
    return reinterpret_cast<int32_t&>(m);
  else
    return m;
}
}  // namespace propdetail

template <auto M>
constexpr PropertyDESC PropInt(const char* name, uint32_t since = 0, uint32_t uiId = 0) {
  return {name, uiId, kPropInt, PropertyDESC::IntMember(&propdetail::AccessInt<M>), 0, since};
}
template <auto M>
constexpr PropertyDESC PropDouble(const char* name, uint32_t since = 0, uint32_t uiId = 0) {
  return {name, uiId, kPropDouble, PropertyDESC::DoubleMember(&propdetail::Access<M, double>), 0, since};
}
template <auto M>
constexpr PropertyDESC PropString(const char* name, uint32_t since = 0, uint32_t uiId = 0) {
  return {name, uiId, kPropString, PropertyDESC::StringMember(&propdetail::Access<M, std::string>), 0, since};
}
template <auto M>
constexpr PropertyDESC PropFileName(const char* name, uint32_t since = 0, uint32_t uiId = 0) {
  return {name, uiId, kPropFileName, PropertyDESC::StringMember(&propdetail::Access<M, std::string>), 0, since};
}
template <auto M>
constexpr PropertyDESC PropIntArray(const char* name, uint32_t since = 0, uint32_t uiId = 0) {
  return {name, uiId, kPropIntArray,
          PropertyDESC::IntArrayMember(&propdetail::Access<M, std::unique_ptr<IntARRAY>>), 0, since};
}
template <auto M>
constexpr PropertyDESC PropStringArray(const char* name, uint32_t since = 0, uint32_t uiId = 0) {
  return {name, uiId, kPropStringArray,
          PropertyDESC::StringArrayMember(&propdetail::Access<M, std::unique_ptr<StringARRAY>>), 0, since};
}
// elementClass: the class code of every element (0: any class the factory makes).
template <auto M>
constexpr PropertyDESC PropScriptArray(const char* name, uint16_t elementClass, uint32_t since = 0,
                                       uint32_t uiId = 0) {
  return {name, uiId, kPropScriptArray,
          PropertyDESC::ScriptArrayMember(&propdetail::Access<M, std::unique_ptr<ScriptARRAY>>), 0, since,
          elementClass};
}
template <auto M>
constexpr PropertyDESC PropSubObject(const char* name, PropertyDESC::AcceptsCode accepts, uint32_t since = 0,
                                     uint32_t uiId = 0) {
  return {name, uiId, kPropSubObject, PropertyDESC::SwitchMember(&propdetail::Access<M, ScriptSWITCH>), 0, since,
          0, accepts};
}
// The member is an OwnedOBJ<T> where T is the class that `code` makes.
template <auto M>
constexpr PropertyDESC PropObject(const char* name, uint16_t code, uint32_t since = 0, uint32_t uiId = 0) {
  return {name, uiId, code, PropertyDESC::ObjectMember(&propdetail::Access<M, ObjectSLOT>), 0, since};
}

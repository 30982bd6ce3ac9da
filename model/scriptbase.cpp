/*
 * Runs copying, streaming and access by name for all persistent objects from their property
 * tables. EnumProps walks the rows and hands each one to a callback, which copies the member or
 * moves it through a TitleSTREAM; the setters and getters find a single row with FindProp instead.
 * In each case the row yields a member pointer only for the kind it describes, so a chain of Get
 * calls picks the right branch. Nested objects are made by class code through the factory and then
 * copied or read recursively. User properties are kept outside the tables and follow them in the
 * stream.
 */
#include "model/scriptbase.h"

#include <cmath>
#include <limits>

#include "model/classfactory.h"
#include "model/scriptarray.h"
#include "model/titlestream.h"
#include "model/uistring.h"
#include "model/userprop.h"
#include "platform/asciicase.h"

// Types from kPropFirstObject up are class codes with no fixed name here, so they give an empty
// string; other unlisted values give "unknown".
const char* PropTypeName(uint16_t type) {
  switch (type) {
    case kPropInt: return "int";
    case kPropDouble: return "float";
    case kPropString: return "string";
    case kPropFileName: return "file name";
    case kPropIntArray: return "int array";
    case kPropStringArray: return "string array";
    case kPropScriptArray: return "script array";
    case kPropSubObject: return "sub object";
    default: return type >= kPropFirstObject ? "" : "unknown";
  }
}

namespace {

// A leading underscore marks a numeric member stored in eighths. Only the int and double accessors
// convert: setting "_Left" to 5 stores 40. Copying and streaming move the stored value as it is.
bool IsEighthsName(const PropertyDESC& row) { return row.name && row.name[0] == '_'; }

// Double to int32 truncating toward zero; values outside the range saturate (and NaN gives 0)
// instead of being undefined.
int32_t TruncToInt32(double x) {
  if (std::isnan(x)) return 0;
  // Both limits are exact as doubles, so whatever passes these tests fits the cast: 3e9 gives
  // 2147483647 and -2.9 gives -2.
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(x);
}

// Multiplied as unsigned because signed overflow is undefined; a large value wraps instead, so
// 0x20000000 becomes 0.
int32_t TimesEight(int32_t v) { return int32_t(uint32_t(v) * 8u); }

template <class T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& p) {
  return p ? std::make_unique<T>(*p) : nullptr;
}

// The static type is only ScriptBASE, so the code picks the real class and the virtual CopyFrom
// fills it. The caller owns the result, which is null when the factory cannot make the code.
ScriptBASE* DuplicateObject(uint16_t code, const ScriptBASE& source) {
  ScriptBASE* copy = CreateByClassCode(code);
  if (copy) copy->CopyFrom(source);
  return copy;
}

// The member kind is tested on the target only and the source pointer is then used unchecked,
// which is why both objects must be of the same class.
void CopyProperty(ScriptBASE& object, int, const PropertyDESC& row, void* user) {
  auto& source = *static_cast<ScriptBASE*>(user);
  if (auto* m = row.Get<PropertyDESC::IntMember>(object)) {
    *m = *row.Get<PropertyDESC::IntMember>(source);
  } else if (auto* d = row.Get<PropertyDESC::DoubleMember>(object)) {
    *d = *row.Get<PropertyDESC::DoubleMember>(source);
  } else if (auto* s = row.Get<PropertyDESC::StringMember>(object)) {
    *s = *row.Get<PropertyDESC::StringMember>(source);
  } else if (auto* ia = row.Get<PropertyDESC::IntArrayMember>(object)) {
    *ia = CopyOf(*row.Get<PropertyDESC::IntArrayMember>(source));
  } else if (auto* sa = row.Get<PropertyDESC::StringArrayMember>(object)) {
    *sa = CopyOf(*row.Get<PropertyDESC::StringArrayMember>(source));
  } else if (auto* arr = row.Get<PropertyDESC::ScriptArrayMember>(object)) {
    const auto& src = *row.Get<PropertyDESC::ScriptArrayMember>(source);
    arr->reset();
    // A present but empty array stays present in the copy; null and empty are different states,
    // and the stream records which one it was.
    if (src) {
      *arr = std::make_unique<ScriptARRAY>();
      (*arr)->CopyFrom(*src);
    }
  } else if (auto* sw = row.Get<PropertyDESC::SwitchMember>(object)) {
    const ScriptSWITCH& src = *row.Get<PropertyDESC::SwitchMember>(source);
    sw->object.reset();
    // The code is taken over even when the source holds no object.
    sw->code = src.code;
    if (src.code && src.object) sw->object.reset(DuplicateObject(src.code, *src.object));
  } else if (auto* slot = row.Get<PropertyDESC::ObjectMember>(object)) {
    const ObjectSLOT& src = *row.Get<PropertyDESC::ObjectMember>(source);
    slot->reset_base();
    if (src) slot->reset_base(DuplicateObject(row.type, *src.get_base()));
  }
}

// One function serves both directions, so the read order cannot drift from the write order. A row
// newer than the stream is skipped without consuming anything: with minVersion 0x10041 and a
// 0x10040 stream, the member keeps the value it had before the load.
void TransferProperty(ScriptBASE& object, int, const PropertyDESC& row, void* user) {
  auto& stream = *static_cast<TitleSTREAM*>(user);
  const bool store = stream.IsStoring();
  // A stream of version V holds exactly the rows that exist since V or earlier (writers use the
  // current version, which holds them all).
  if (stream.version < row.minVersion) return;
  if (auto* m = row.Get<PropertyDESC::IntMember>(object)) {
    stream.Transfer(*m);
  } else if (auto* d = row.Get<PropertyDESC::DoubleMember>(object)) {
    stream.Transfer(*d);
  } else if (auto* s = row.Get<PropertyDESC::StringMember>(object)) {
    if (store) {
      stream.WriteString(*s);
    } else {
      std::string text;
      stream.ReadString(text);
      *s = std::move(text);
    }
  } else if (auto* ia = row.Get<PropertyDESC::IntArrayMember>(object)) {
    if (store) {
      stream.WritePresence(*ia != nullptr);
      if (*ia) stream.WriteIntArray(**ia);
    } else {
      // Cleared before the presence word is read, since a constructor may have filled the member
      // already. Without this, an array marked absent would keep its defaults. The other owned
      // members below follow the same pattern.
      ia->reset();
      if (stream.ReadPresence()) {
        auto values = std::make_unique<IntARRAY>();
        stream.ReadIntArray(*values);
        *ia = std::move(values);
      }
    }
  } else if (auto* sa = row.Get<PropertyDESC::StringArrayMember>(object)) {
    if (store) {
      stream.WritePresence(*sa != nullptr);
      if (*sa) stream.WriteStringArray(**sa);
    } else {
      sa->reset();
      if (stream.ReadPresence()) {
        auto values = std::make_unique<StringARRAY>();
        stream.ReadStringArray(*values);
        *sa = std::move(values);
      }
    }
  } else if (auto* arr = row.Get<PropertyDESC::ScriptArrayMember>(object)) {
    if (store) {
      stream.WritePresence(*arr != nullptr);
      if (*arr) stream.WriteScriptArray(**arr);
    } else {
      arr->reset();
      if (stream.ReadPresence()) {
        auto values = std::make_unique<ScriptARRAY>();
        stream.ReadScriptArray(*values, row.elementClass);
        *arr = std::move(values);
      }
    }
  } else if (auto* sw = row.Get<PropertyDESC::SwitchMember>(object)) {
    if (store)
      stream.WriteSwitch(*sw);
    else
      stream.ReadSwitch(*sw, row.accepts);
  } else if (auto* slot = row.Get<PropertyDESC::ObjectMember>(object)) {
    if (store) {
      stream.WritePresence(bool(*slot));
      if (*slot) slot->get_base()->SerializeStream(stream);
    } else {
      slot->reset_base();
      if (stream.ReadPresence()) {
        // Lives until the end of this block and so covers the whole recursive read of the nested
        // object.
        TitleSTREAM::NestingGUARD nest(stream);
        std::unique_ptr<ScriptBASE> made = MakeByClassCode(row.type);
        // The nested data carries no length in front, so an object of an unknown class cannot be
        // skipped and the load has to stop.
        if (!made) throw stream.Error(kTitleUnknownClass, "object of a class that cannot be made", row.type);
        made->SerializeStream(stream);
        // The slot takes ownership only after a complete read. If the nested read throws, the
        // half-read object is destroyed and the slot stays null.
        slot->reset_base(made.release());
      }
    }
  }
}

}  // namespace

// The first match wins. When several rows share a name, the later ones are out of reach by name,
// though enumeration still visits them.
const PropertyDESC* FindPropInTable(PropTABLE table, std::string_view name) {
  const bool localized = !name.empty() && static_cast<unsigned char>(name[0]) >= 0x80;
  for (const PropertyDESC& row : table) {
    // A null name ends the search early, even if the table has more rows.
    if (!row.name) break;
    if (localized) {
      if (row.uiStringId != 0 && LoadUiString(row.uiStringId) == name) return &row;
    } else if (platform::AsciiEqualNoCase(row.name, name)) {
      return &row;
    }
  }
  return nullptr;
}

// Defined here because the header only forward-declares UserPROP, and destroying the owning vector
// needs the complete type.
ScriptBASE::ScriptBASE() = default;
ScriptBASE::~ScriptBASE() = default;

void ScriptBASE::CopyFrom(const ScriptBASE& source) {
  // The cast only fits the callback's plain void pointer; CopyProperty does not modify the source.
  EnumProps(&CopyProperty, const_cast<ScriptBASE*>(&source));
  // Each copy owns its user properties.
  userProps.clear();
  for (const auto& p : source.userProps) userProps.push_back(std::make_unique<UserPROP>(*p));
}

int ScriptBASE::SetInt(std::string_view name, int32_t value) {
  const PropertyDESC* row = FindProp(name);
  if (!row) return kPropNotSet;
  if (auto* m = row->Get<PropertyDESC::IntMember>(*this)) {
    // Converted before the comparison, so "unchanged" is judged on the stored value.
    int32_t v = IsEighthsName(*row) ? TimesEight(value) : value;
    if (*m == v) return kPropUnchanged;
    *m = v;
    return kPropChanged;
  }
  // An int32 fits a double exactly, so nothing is lost by passing it on.
  if (row->Get<PropertyDESC::DoubleMember>(*this)) return SetDouble(name, double(value));
  return kPropNotSet;
}

// Fractions are cut toward zero: a stored 44 in eighths reads as 5 and -44 as -5, while GetDouble
// returns 5.5 and -5.5. On failure the output is left untouched.
int ScriptBASE::GetInt(std::string_view name, int32_t* out) {
  const PropertyDESC* row = FindProp(name);
  if (!row) return kPropNotSet;
  if (auto* m = row->Get<PropertyDESC::IntMember>(*this)) {
    *out = IsEighthsName(*row) ? *m / 8 : *m;
    return 1;
  }
  if (auto* d = row->Get<PropertyDESC::DoubleMember>(*this)) {
    *out = TruncToInt32(*d);
    return 1;
  }
  return kPropNotSet;
}

int ScriptBASE::SetDouble(std::string_view name, double value) {
  const PropertyDESC* row = FindProp(name);
  if (!row) return kPropNotSet;
  if (auto* d = row->Get<PropertyDESC::DoubleMember>(*this)) {
    if (*d == value) return kPropUnchanged;
    *d = value;
    return kPropChanged;
  }
  if (auto* m = row->Get<PropertyDESC::IntMember>(*this)) {
    // Eighths are the finest step an underscore member can hold: 5.3 becomes 42.4, is stored as 42
    // and reads back as 5.25.
    double x = IsEighthsName(*row) ? value * 8 : value;
    if (double(*m) == x) return kPropUnchanged;
    *m = TruncToInt32(x);
    return kPropChanged;
  }
  return kPropNotSet;
}

int ScriptBASE::GetDouble(std::string_view name, double* out) {
  const PropertyDESC* row = FindProp(name);
  if (!row) return kPropNotSet;
  if (auto* d = row->Get<PropertyDESC::DoubleMember>(*this)) {
    *out = *d;
    return 1;
  }
  if (auto* m = row->Get<PropertyDESC::IntMember>(*this)) {
    *out = IsEighthsName(*row) ? *m * 0.125 : double(*m);
    return 1;
  }
  return kPropNotSet;
}

int ScriptBASE::SetObject(std::string_view name, const ScriptBASE* source, uint16_t code) {
  const PropertyDESC* row = FindProp(name);
  // OwnedOBJ casts its pointer to the concrete class without a check, so an object of another
  // class must not get into the slot.
  if (!row || row->type != code) return kPropNotSet;
  auto* slot = row->Get<PropertyDESC::ObjectMember>(*this);
  if (!slot) return kPropNotSet;
  // The copy is made before the old object is dropped, so the source may be the very object held
  // in this slot. If the factory cannot make the code, the slot ends up empty.
  ScriptBASE* copy = source ? DuplicateObject(code, *source) : nullptr;
  slot->reset_base(copy);
  return kPropChanged;
}

// The slot keeps ownership of the returned object, and the pointer dies when the slot is reset. A
// result of 1 means the property exists; the pointer itself may still be null.
int ScriptBASE::GetObject(std::string_view name, ScriptBASE** out, uint16_t code) {
  const PropertyDESC* row = FindProp(name);
  if (!row || row->type != code) return kPropNotSet;
  auto* slot = row->Get<PropertyDESC::ObjectMember>(*this);
  if (!slot) return kPropNotSet;
  *out = slot->get_base();
  return 1;
}

// The new array is built before the old one is released, so the pointer obtained from GetIntArray
// may be passed back in. No comparison is made, so success is reported as changed.
int ScriptBASE::SetIntArray(std::string_view name, const IntARRAY* value) {
  const PropertyDESC* row = FindProp(name);
  auto* m = row ? row->Get<PropertyDESC::IntArrayMember>(*this) : nullptr;
  if (!m) return kPropNotSet;
  *m = value ? std::make_unique<IntARRAY>(*value) : nullptr;
  return kPropChanged;
}

// Gives access to the member's own array, not a copy; the pointer is null when there is none and
// goes stale after the next SetIntArray.
int ScriptBASE::GetIntArray(std::string_view name, IntARRAY** out) {
  const PropertyDESC* row = FindProp(name);
  auto* m = row ? row->Get<PropertyDESC::IntArrayMember>(*this) : nullptr;
  if (!m) return kPropNotSet;
  *out = m->get();
  return 1;
}

int ScriptBASE::SetString(std::string_view name, const std::string& value) {
  const PropertyDESC* row = FindProp(name);
  auto* m = row ? row->Get<PropertyDESC::StringMember>(*this) : nullptr;
  if (!m) return kPropNotSet;
  if (*m == value) return kPropUnchanged;
  *m = value;
  return kPropChanged;
}

// Unlike the array getters, this hands out a copy that stays valid after later changes.
int ScriptBASE::GetString(std::string_view name, std::string* out) {
  const PropertyDESC* row = FindProp(name);
  auto* m = row ? row->Get<PropertyDESC::StringMember>(*this) : nullptr;
  if (!m) return kPropNotSet;
  *out = *m;
  return 1;
}

int ScriptBASE::SetStringArray(std::string_view name, const StringARRAY* value) {
  const PropertyDESC* row = FindProp(name);
  auto* m = row ? row->Get<PropertyDESC::StringArrayMember>(*this) : nullptr;
  if (!m) return kPropNotSet;
  *m = value ? std::make_unique<StringARRAY>(*value) : nullptr;
  return kPropChanged;
}

int ScriptBASE::GetStringArray(std::string_view name, StringARRAY** out) {
  const PropertyDESC* row = FindProp(name);
  auto* m = row ? row->Get<PropertyDESC::StringArrayMember>(*this) : nullptr;
  if (!m) return kPropNotSet;
  *out = m->get();
  return 1;
}

void ScriptBASE::SerializeStream(TitleSTREAM& stream) {
  EnumProps(&TransferProperty, &stream);
  // Titles before 1.08 carry no user-property block.
  if (stream.version < 0x10008) return;
  // The block: presence word, then a count and the properties (name, type, value).
  if (stream.IsStoring()) {
    stream.WritePresence(!userProps.empty());
    // An empty list is just the presence word; no zero count follows, and the reader relies on
    // that.
    if (userProps.empty()) return;
    stream.WriteU32(uint32_t(userProps.size()));
    for (auto& p : userProps) p->Serialize(stream);
    return;
  }
  // Dropped before the presence test, so loading into a used object does not keep its old
  // properties.
  userProps.clear();
  if (!stream.ReadPresence()) return;
  uint32_t count = stream.ReadU32();
  // Each takes at least its name (5 bytes) and its type (2).
  stream.CheckCount(count, 7);
  for (uint32_t i = 0; i < count; ++i) {
    auto p = std::make_unique<UserPROP>();
    p->Serialize(stream);
    userProps.push_back(std::move(p));
  }
}

// The outputs are set even though nothing is replaced, so a caller that looks only at them finds
// null and -1, not stale values.
int ScriptBASE::ConvertOnLoad(uint32_t, ScriptBASE** replacement, int32_t* code) {
  if (replacement) *replacement = nullptr;
  if (code) *code = -1;
  return 0;
}

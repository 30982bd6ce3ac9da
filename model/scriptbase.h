#pragma once
// ScriptBASE: the root of every persistent object of a title. Each class describes its stored
// members in a static table of PropertyDESC rows (model/propertydesc.h); one generic mechanism
// reads and writes them in table order, copies them and gets or sets them by name.
//
// Adding a persistent class in another folder (drawing objects, text objects, shape parts):
//   class ShapeRECT : public DrawOBJ {
//     CV_DECLARE_PROPERTIES();
//     int32_t _Left = 0; ...
//   };
//   // .cpp:
//   constexpr PropertyDESC kShapeRectProps[] = { PropInt<&ShapeRECT::_Left>("_Left"), ... };
//   CV_DEFINE_PROPERTIES(ShapeRECT, DrawOBJ, kShapeRectProps)
// then make it known to the class factory by its code (model/classfactory.h):
//   RegisterClassCode(302, [](uint16_t) -> ScriptBASE* { return new ShapeRECT; });
// from an explicit registration function of that folder (static initialisers in a static
// library are dropped by the linker when nothing else in their file is used).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/propertydesc.h"
#include "platform/win/wintypes.h"

class TitleSTREAM;
class UserPROP;
class DrawOBJ;
class ObjectLIST;

// Setter results: 0 no such property or a type that does not fit, 1 changed, 2 unchanged.
enum : int { kPropNotSet = 0, kPropChanged = 1, kPropUnchanged = 2 };

using EnumPropsPROC = void (*)(ScriptBASE& object, int index, const PropertyDESC& row, void* user);

class ScriptBASE {
 public:
  ScriptBASE();
  ScriptBASE(const ScriptBASE&) = delete;
  ScriptBASE& operator=(const ScriptBASE&) = delete;
  virtual ~ScriptBASE();

  // `source` is of the same class. Owned members are duplicated, user properties too.
  virtual void CopyFrom(const ScriptBASE& source);

  virtual int SetInt(std::string_view name, int32_t value);
  virtual int GetInt(std::string_view name, int32_t* out);
  virtual int SetDouble(std::string_view name, double value);
  virtual int GetDouble(std::string_view name, double* out);
  // The row's type must equal `code`. The member gets a copy of `source` (null: none).
  virtual int SetObject(std::string_view name, const ScriptBASE* source, uint16_t code);
  virtual int GetObject(std::string_view name, ScriptBASE** out, uint16_t code);
  virtual int SetIntArray(std::string_view name, const IntARRAY* value);
  virtual int GetIntArray(std::string_view name, IntARRAY** out);
  virtual int SetString(std::string_view name, const std::string& value);
  virtual int GetString(std::string_view name, std::string* out);
  virtual int SetStringArray(std::string_view name, const StringARRAY* value);
  virtual int GetStringArray(std::string_view name, StringARRAY** out);

  // This class's own rows (without its bases').
  virtual PropTABLE GetPropTable() const { return {}; }
  // The row of a name: the bases' rows first.
  virtual const PropertyDESC* FindProp(std::string_view name) const { return nullptr; }
  // Every row, bases first, in stream order.
  virtual void EnumProps(EnumPropsPROC callback, void* user) {}

  // Reads or writes the property stream and the user-property block.
  virtual void SerializeStream(TitleSTREAM& stream);
  // Lets a class replace an object just read; the base keeps it (0).
  virtual int ConvertOnLoad(uint32_t version, ScriptBASE** replacement, int32_t* code);

  // Hooks for the page tree, which cannot see the drawing objects' headers.
  virtual DrawOBJ* AsDrawOBJ() { return nullptr; }
  // A group shape's own object list (created when `create`); null for every other class.
  virtual ObjectLIST* GroupObjectList(bool create) { return nullptr; }
  // An object node's rectangle in pixels: the frame (frame != 0) or the drawn bounds.
  virtual bool GetLayoutBounds(RECT* out, int frame) { return false; }
  virtual void* GetLayoutTextData() { return nullptr; }

  // User-defined properties, owned.
  std::vector<std::unique_ptr<UserPROP>> userProps;
};

// A name lookup in one table: ASCII case-insensitive, or for a name whose first byte is 0x80 or
// above, exact against the UI text of each row's id (rows with id 0 never match then).
const PropertyDESC* FindPropInTable(PropTABLE table, std::string_view name);

// The owned object of a type-100-and-above member. OwnedOBJ<T> gives typed access; the slot
// itself is what the property machinery sees.
class ObjectSLOT {
 public:
  ObjectSLOT() = default;
  ObjectSLOT(const ObjectSLOT&) = delete;
  ObjectSLOT& operator=(const ObjectSLOT&) = delete;
  ScriptBASE* get_base() const { return ptr_.get(); }
  void reset_base(ScriptBASE* object = nullptr) { ptr_.reset(object); }
  ScriptBASE* release_base() { return ptr_.release(); }
  explicit operator bool() const { return ptr_ != nullptr; }

 protected:
  std::unique_ptr<ScriptBASE> ptr_;
};

template <class T>
class OwnedOBJ : public ObjectSLOT {
 public:
  T* get() const { return static_cast<T*>(ptr_.get()); }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  void reset(T* object = nullptr) { ptr_.reset(object); }
};

// The table operations of a class, after the one pattern: the base's rows come first.
#define CV_DECLARE_PROPERTIES()                                               \
 public:                                                                      \
  PropTABLE GetPropTable() const override;                                    \
  const PropertyDESC* FindProp(std::string_view name) const override;        \
  void EnumProps(EnumPropsPROC callback, void* user) override

#define CV_DEFINE_PROPERTIES(Class, Base, table)                              \
  PropTABLE Class::GetPropTable() const { return PropTABLE(table); }          \
  const PropertyDESC* Class::FindProp(std::string_view name) const {          \
    if (const PropertyDESC* row = Base::FindProp(name)) return row;           \
    return FindPropInTable(PropTABLE(table), name);                           \
  }                                                                           \
  void Class::EnumProps(EnumPropsPROC callback, void* user) {                 \
    if (!callback) return;                                                    \
    Base::EnumProps(callback, user);                                          \
    PropTABLE rows(table);                                                    \
    for (size_t i = 0; i < rows.size(); ++i) callback(*this, int(i), rows[i], user); \
  }

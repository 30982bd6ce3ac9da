/*
 * Copies, loads and stores a named value whose type tag decides which one of the value members
 * counts. The tag passes through AcceptedType both on construction and on loading, and Serialize
 * uses one switch for both directions so that the two layouts stay alike.
 */
#include "model/userprop.h"

#include "model/actions.h"
#include "model/classfactory.h"
#include "model/scriptbase.h"
#include "model/titlestream.h"

namespace {

// Only the types from int to an object are kept; any other becomes "no value".
uint16_t AcceptedType(uint16_t type) { return type >= kPropInt && type <= kPropFirstObject ? type : uint16_t(kPropUnknown); }

// The value of an object property is a plain script object.
std::unique_ptr<ScriptBASE> NewObjectValue() { return MakeByClassCode(kClassScriptBASE); }

}  // namespace

// Sets no value: numbers stay 0, text empty and pointers null until they are filled.
UserPROP::UserPROP(std::string name, uint16_t type) : name(std::move(name)), type(AcceptedType(type)) {}

UserPROP::UserPROP(const UserPROP& other)
    : name(other.name),
      type(other.type),
      intValue(other.intValue),
      doubleValue(other.doubleValue),
      text(other.text) {
  if (other.intArray) intArray = std::make_unique<IntARRAY>(*other.intArray);
  if (other.stringArray) stringArray = std::make_unique<StringARRAY>(*other.stringArray);
  if (other.object) {
    // Made through the factory first, then filled by CopyFrom; the copy shares nothing through
    // this pointer.
    object = NewObjectValue();
    if (object) object->CopyFrom(*other.object);
  }
}

UserPROP::~UserPROP() = default;

void UserPROP::Serialize(TitleSTREAM& stream) {
  stream.TransferString(name);
  stream.Transfer(type);
  // Has to precede the switch: a stored type of 200 becomes 0, and no value bytes are read for it.
  if (stream.IsLoading()) type = AcceptedType(type);
  const bool store = stream.IsStoring();
  switch (type) {
    case kPropInt: stream.Transfer(intValue); break;
    case kPropDouble: stream.Transfer(doubleValue); break;
    case kPropString:
    case kPropFileName: stream.TransferString(text); break;
    case kPropIntArray:
      if (store) {
        // The presence word keeps a missing array apart from an empty one: missing takes four
        // bytes, empty takes eight with its zero count.
        stream.WritePresence(intArray != nullptr);
        if (intArray) stream.WriteIntArray(*intArray);
      } else {
        intArray.reset();
        if (stream.ReadPresence()) {
          intArray = std::make_unique<IntARRAY>();
          stream.ReadIntArray(*intArray);
        }
      }
      break;
    case kPropStringArray:
      if (store) {
        stream.WritePresence(stringArray != nullptr);
        if (stringArray) stream.WriteStringArray(*stringArray);
      } else {
        stringArray.reset();
        if (stream.ReadPresence()) {
          stringArray = std::make_unique<StringARRAY>();
          stream.ReadStringArray(*stringArray);
        }
      }
      break;
    case kPropFirstObject:
      if (store) {
        stream.WritePresence(object != nullptr);
        if (object) object->SerializeStream(stream);
      } else {
        object.reset();
        if (stream.ReadPresence()) {
          // Counts a level so that objects nested through property values stop at kMaxNesting.
          TitleSTREAM::NestingGUARD nest(stream);
          object = NewObjectValue();
          object->SerializeStream(stream);
        }
      }
      break;
    // AcceptedType lets through numbers between the listed types, such as 50; they carry only name
    // and type.
    default: break;
  }
}

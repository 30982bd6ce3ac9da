#pragma once
// A user-defined typed property of one object.

#include <cstdint>
#include <memory>
#include <string>

#include "model/propertydesc.h"

class ScriptBASE;
class TitleSTREAM;

class UserPROP {
 public:
  UserPROP() = default;
  // Types outside 1..100 become 0.
  UserPROP(std::string name, uint16_t type);
  // Deep: arrays copied, an object duplicated through its class code.
  UserPROP(const UserPROP& other);
  UserPROP& operator=(const UserPROP&) = delete;
  ~UserPROP();

  // The stored form: name, u16 type, then the value by type.
  void Serialize(TitleSTREAM& stream);

  std::string name;
  uint16_t type = 0;
  int32_t intValue = 0;        // type 1
  double doubleValue = 0;      // type 2
  std::string text;            // types 3 and 4
  std::unique_ptr<IntARRAY> intArray;        // type 5
  std::unique_ptr<StringARRAY> stringArray;  // type 6
  std::unique_ptr<ScriptBASE> object;        // type 100
};

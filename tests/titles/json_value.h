#pragma once
// Just enough of a JSON reader for the player's state dumps: objects, arrays, strings (the
// escapes the dump writes, \uXXXX kept as UTF-8), numbers, booleans and null.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonVALUE {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonVALUE> items;
  std::vector<std::pair<std::string, JsonVALUE>> members;

  // The member of an object; null when absent or not an object.
  const JsonVALUE* Find(std::string_view key) const;
};

bool ParseJson(std::string_view text, JsonVALUE* out, std::string* error);

#pragma once
// A small JSON writer for the state dumps: objects, arrays, strings, numbers and booleans,
// indented two spaces. Strings are taken as UTF-8; bytes that are not UTF-8 become U+FFFD so the
// output is always valid JSON.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cvplayer {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the open object.
  JsonWriter& Key(std::string_view name);
  JsonWriter& String(std::string_view value);
  JsonWriter& Int(int64_t value);
  JsonWriter& Number(double value);  // non-finite values are written as null
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // An array of integers on one line, as rectangles are written: [l, t, r, b].
  JsonWriter& IntArray(const std::vector<int64_t>& values);

  // The text so far, with a final line end once everything is closed.
  std::string Text() const;
  bool WriteFile(const std::string& path, std::string* error) const;

 private:
  void BeforeValue();
  void Indent();

  struct Level {
    bool isObject;
    bool empty;
  };
  std::string out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

// Appends the JSON string literal of `value` (quotes included) to `out`.
void AppendJsonString(std::string* out, std::string_view value);

}  // namespace cvplayer

/*
 * Reads JSON text into a tree of JsonVALUE by recursive descent. ParseJson runs one JsonREADER
 * over the text; Value looks at the next character and hands over to Object, Array or String,
 * which advance the shared pos_ and call Value again for nested values. The first failure returns
 * false through the whole chain, with its message and offset left in error.
 */
#include "tests/titles/json_value.h"

#include <cstdlib>

namespace {

class JsonREADER {
 public:
  // Keeps a view, not a copy, so the text must outlive the reader.
  explicit JsonREADER(std::string_view text) : text_(text) {}

  bool Document(JsonVALUE* out) {
    if (!Value(out, 0)) return false;
    Blanks();
    return pos_ == text_.size() || Fail("text after the value");
  }
  std::string error;

 private:
  // Deeper nesting than a state dump ever has is refused rather than followed.
  static constexpr int kMaxDepth = 64;

  bool Fail(const std::string& what) {
    error = what + " at offset " + std::to_string(pos_);
    return false;
  }
  void Blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  // No word boundary is checked: "truex" yields true, and the x left over is then refused by the
  // caller's next step. Near the end substr is shorter than the word, so the comparison simply
  // fails.
  bool Literal(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool Value(JsonVALUE* out, int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    Blanks();
    if (pos_ >= text_.size()) return Fail("a value is missing");
    const char c = text_[pos_];
    if (c == '{') return Object(out, depth);
    if (c == '[') return Array(out, depth);
    if (c == '"') {
      out->kind = JsonVALUE::Kind::String;
      return String(&out->text);
    }
    for (const bool b : {true, false})
      if (Literal(b ? "true" : "false")) {
        out->kind = JsonVALUE::Kind::Bool;
        out->boolean = b;
        return true;
      }
    if (Literal("null")) {
      out->kind = JsonVALUE::Kind::Null;
      return true;
    }
    // strtod needs a terminating NUL, which a view doesn't promise; the limit keeps each copy
    // small.
    const std::string rest(text_.substr(pos_, 64));
    char* end = nullptr;
    out->number = std::strtod(rest.c_str(), &end);
    if (end == rest.c_str()) return Fail("not a value");
    out->kind = JsonVALUE::Kind::Number;
    pos_ += size_t(end - rest.c_str());
    return true;
  }

  bool Object(JsonVALUE* out, int depth) {
    out->kind = JsonVALUE::Kind::Object;
    ++pos_;
    Blanks();
    if (Literal("}")) return true;
    for (;;) {
      Blanks();
      std::string key;
      // Also refuses a comma before the closing brace, since a name must follow it.
      if (pos_ >= text_.size() || text_[pos_] != '"' || !String(&key)) return Fail("a member name is missing");
      Blanks();
      if (!Literal(":")) return Fail("':' is missing");
      // The member is added first and filled in place. Its address stays valid, because parsing it
      // appends to its own vectors and not to this one.
      out->members.emplace_back(std::move(key), JsonVALUE{});
      if (!Value(&out->members.back().second, depth + 1)) return false;
      Blanks();
      if (Literal("}")) return true;
      if (!Literal(",")) return Fail("',' or '}' is missing");
    }
  }

  bool Array(JsonVALUE* out, int depth) {
    out->kind = JsonVALUE::Kind::Array;
    ++pos_;
    Blanks();
    // Must come before the loop, which adds an item before reading it; otherwise [] would fail on
    // a missing value.
    if (Literal("]")) return true;
    for (;;) {
      out->items.emplace_back();
      if (!Value(&out->items.back(), depth + 1)) return false;
      Blanks();
      if (Literal("]")) return true;
      if (!Literal(",")) return Fail("',' or ']' is missing");
    }
  }

  // Four hex digits end at 0xFFFF, so three bytes are enough: 0xE9 becomes C3 A9, and 0x20AC
  // becomes E2 82 AC.
  static void AppendUtf8(std::string* out, unsigned code) {
    if (code < 0x80) {
      *out += char(code);
    } else if (code < 0x800) {
      *out += char(0xC0 | (code >> 6));
      *out += char(0x80 | (code & 0x3F));
    } else {
      *out += char(0xE0 | (code >> 12));
      *out += char(0x80 | ((code >> 6) & 0x3F));
      *out += char(0x80 | (code & 0x3F));
    }
  }

  // Expects pos_ on the opening quote and appends to *out, so callers pass an empty string.
  bool String(std::string* out) {
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return Fail("a \\u escape is cut short");
          const std::string hex(text_.substr(pos_, 4));
          char* end = nullptr;
          const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4) return Fail("a \\u escape is not hexadecimal");
          AppendUtf8(out, unsigned(code));
          pos_ += 4;
          break;
        }
        default: *out += e; break;
      }
    }
    return Fail("a string is not closed");
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

const JsonVALUE* JsonVALUE::Find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  // Repeated names are kept in the order read, and the first one wins.
  for (const auto& [name, value] : members)
    if (name == key) return &value;
  return nullptr;
}

// On failure *out keeps whatever was read up to the error; on success *error is left alone.
bool ParseJson(std::string_view text, JsonVALUE* out, std::string* error) {
  JsonREADER reader(text);
  *out = JsonVALUE{};
  if (reader.Document(out)) return true;
  *error = reader.error;
  return false;
}

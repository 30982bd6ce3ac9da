/*
 * Builds JSON text in one growing string, while a stack of open levels decides where commas and
 * line breaks go. Value methods first call BeforeValue, which either completes a pending key or
 * starts a new indented element, and then append their own text. Keys and strings both go through
 * AppendJsonString, which escapes them and replaces bad bytes. Begin and End calls must be paired
 * by the caller: an End call for the wrong kind of level, or a Key outside an object, changes
 * nothing.
 */
#include "player/json_writer.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace cvplayer {

namespace {

// The length of the valid UTF-8 sequence at s[i], or 0.
size_t Utf8Length(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  // Indexed by sequence length: the smallest code point that needs that many bytes. C0 80 decodes
  // to 0, below the 0x80 minimum for two bytes, so this overlong form is rejected, as are the
  // surrogates D800 to DFFF.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

void AppendJsonString(std::string* out, std::string_view value) {
  out->push_back('"');
  for (size_t i = 0; i < value.size();) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    size_t n = Utf8Length(value, i);
    // One bad byte is replaced and scanning resumes at the next, so a text ending in the cut-off
    // sequence E2 82 gives two replacement characters.
    if (n == 0) {
      *out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (n > 1) {
      out->append(value.substr(i, n));
      i += n;
      continue;
    }
    switch (c) {
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      case '\n': *out += "\\n"; break;
      case '\r': *out += "\\r"; break;
      case '\t': *out += "\\t"; break;
      case '\b': *out += "\\b"; break;
      case '\f': *out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          *out += buf;
        } else {
          out->push_back(char(c));
        }
    }
    ++i;
  }
  out->push_back('"');
}

void JsonWriter::Indent() {
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
  // Key has already written the comma and the indent, so the value stays on the key's line.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& l = levels_.back();
  if (!l.empty) out_.push_back(',');
  l.empty = false;
  Indent();
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  levels_.push_back({true, true});
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  if (levels_.empty() || !levels_.back().isObject) return *this;
  bool empty = levels_.back().empty;
  // The level is popped before Indent so that the closing bracket lines up with the parent; an
  // empty object stays "{}" on one line.
  levels_.pop_back();
  if (!empty) Indent();
  out_.push_back('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  levels_.push_back({false, true});
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  if (levels_.empty() || levels_.back().isObject) return *this;
  bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) Indent();
  out_.push_back(']');
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  if (levels_.empty() || !levels_.back().isObject) return *this;
  BeforeValue();
  AppendJsonString(&out_, name);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
  BeforeValue();
  AppendJsonString(&out_, value);
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    out_ += "null";
    return *this;
  }
  char buf[32];
  // 17 significant digits let a double be read back exactly, at the price of 0.1 appearing as
  // 0.10000000000000001.
  std::snprintf(buf, sizeof buf, "%.17g", value);
  out_ += buf;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::IntArray(const std::vector<int64_t>& values) {
  BeforeValue();
  // No level is pushed for this array, so its elements bypass BeforeValue and stay on one line.
  out_.push_back('[');
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out_ += ", ";
    out_ += std::to_string(values[i]);
  }
  out_.push_back(']');
  return *this;
}

std::string JsonWriter::Text() const { return levels_.empty() ? out_ + "\n" : out_; }

bool JsonWriter::WriteFile(const std::string& path, std::string* error) const {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  std::string text = Text();
  if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size()) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace cvplayer

/*
 * Converts between file bytes and numbers, strings, arrays and objects. Reading goes through Read,
 * which charges the budget and throws TitleERROR on missing bytes; writing goes through Write.
 * Sub-objects recurse: ReadSwitch calls ReadTaggedObject, which makes the object by its class code
 * and lets its SerializeStream call back into the same stream, with NestingGUARD limiting the
 * depth. Each writer must emit fields in exactly the order and width its reader expects.
 */
#include "model/titlestream.h"

#include <cstring>

#include "model/classfactory.h"
#include "model/scriptarray.h"
#include "model/scriptbase.h"

TitleERROR TitleSTREAM::ErrorAt(uint64_t offset, int code, const char* reason, int32_t classCode) const {
  TitleERROR e(code, reason, classCode);
  // The error only borrows the file pointer, so describe it while the file still exists.
  e.file = file;
  e.offset = offset;
  return e;
}

std::string DescribeTitleError(const TitleERROR& e) {
  if (e.file && e.file->GetLength() == 0) return "the file is empty";
  std::string text = e.reason;
  if (e.classCode >= 0) text += " (class code " + std::to_string(e.classCode) + ")";
  if (e.file) text += " at offset " + std::to_string(e.offset) + " of " + std::to_string(e.file->GetLength()) + " bytes";
  return text;
}

void TitleSTREAM::Read(void* buffer, size_t n) {
  // Testing before subtracting keeps the unsigned budget from wrapping below zero.
  if (n > file->readBudget) throw Error(kTitleTooLarge, "title reads past its size budget");
  file->readBudget -= n;
  // Taken before the read so the error names the start of the value, not the place where the bytes
  // ran out.
  const uint64_t at = GetPosition();
  if (file->Read(buffer, n) != n) throw ErrorAt(at, kTitleShortRead, "title data ends early");
}

void TitleSTREAM::Write(const void* buffer, size_t n) {
  if (file->Write(buffer, n) != n) throw Error(kTitleShortWrite, "title data cannot be written");
}

void TitleSTREAM::TransferBlock(void* buffer, size_t n) {
  if (IsStoring())
    Write(buffer, n);
  else
    Read(buffer, n);
}

uint16_t TitleSTREAM::ReadU16() {
  uint8_t b[2];
  Read(b, 2);
  // The low byte comes first: bytes 34 12 (hex) give 0x1234.
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TitleSTREAM::ReadU32() {
  uint8_t b[4];
  Read(b, 4);
  // Each byte is widened before shifting, since a set top bit shifted by 24 would overflow a
  // signed int. Version 0x10046 is stored as 46 00 01 00.
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

double TitleSTREAM::ReadDouble() {
  uint8_t b[8];
  Read(b, 8);
  uint64_t bits = 0;
  // Starts at the last byte, the most significant one, so the result does not depend on the
  // machine's byte order.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void TitleSTREAM::WriteU16(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  Write(b, 2);
}

void TitleSTREAM::WriteU32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, 4);
}

void TitleSTREAM::WriteDouble(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (8 * i));
  Write(b, 8);
}

void TitleSTREAM::CheckCount(uint64_t count, uint64_t minBytesEach) const {
  if (count > kMaxElements) throw Error(kTitleBadFormat, "element count out of range");
  // Dividing avoids the overflow a product could have: with 100 bytes left and 4 per element, 25
  // pass and 26 are refused. A zero minimum skips the test and the division by zero.
  if (minBytesEach && count > Remaining() / minBytesEach) throw Error(kTitleBadFormat, "element count exceeds the file");
}

void TitleSTREAM::Seek(uint64_t position) {
  // Loading may seek to the exact end but not beyond it; storing has no such limit here.
  if (IsLoading() && position > file->GetLength()) throw Error(kTitleBadFormat, "position past the end of the file");
  if (!file->Seek(position)) throw Error(kTitleBadFormat, "cannot seek in the title file");
}

TitleSTREAM::NestingGUARD::NestingGUARD(TitleSTREAM& s) : stream_(s) {
  // Throws before counting, because the destructor does not run for a guard whose constructor
  // failed. Depth therefore stays balanced, and the 65th level is refused.
  if (stream_.depth >= kMaxNesting) throw stream_.Error(kTitleTooDeep, "title data nested too deeply");
  ++stream_.depth;
}

void TitleSTREAM::ReadString(std::string& out) {
  const uint64_t at = GetPosition();
  // Held in 64 bits so that n + 1 cannot wrap to 0 for a length of 0xFFFFFFFF.
  uint64_t n = ReadU32();
  // The text and its zero byte must both be in the file.
  if (n > kMaxStringBytes || n + 1 > Remaining()) throw ErrorAt(at, kTitleBadFormat, "string length exceeds the file");
  std::string text(size_t(n + 1), '\0');
  Read(text.data(), size_t(n + 1));
  // Cuts at the first zero byte: five stored bytes "ab", zero, "cd" give "ab". The caller's string
  // changes only after the whole read succeeded.
  text.resize(std::strlen(text.c_str()));
  out = std::move(text);
}

void TitleSTREAM::WriteString(const std::string& text) {
  // The stored text ends at its first zero byte.
  size_t n = std::strlen(text.c_str());
  WriteU32(uint32_t(n));
  Write(text.data(), n);
  const char zero = 0;
  Write(&zero, 1);
}

void TitleSTREAM::ReadIntArray(IntARRAY& out) {
  uint32_t count = ReadU32();
  // Must come before resize, or a damaged count could demand a huge allocation.
  CheckCount(count, 4);
  out.resize(count);
  for (auto& v : out) v = ReadI32();
}

void TitleSTREAM::WriteIntArray(const IntARRAY& values) {
  WriteU32(uint32_t(values.size()));
  for (int32_t v : values) WriteI32(v);
}

void TitleSTREAM::ReadStringArray(StringARRAY& out) {
  uint32_t count = ReadU32();
  // Five bytes is the smallest stored string: a four-byte length and the zero byte.
  CheckCount(count, 5);
  out.clear();
  out.resize(count);
  for (auto& s : out) ReadString(s);
}

void TitleSTREAM::WriteStringArray(const StringARRAY& values) {
  WriteU32(uint32_t(values.size()));
  for (const auto& s : values) WriteString(s);
}

void TitleSTREAM::ReadScriptArray(ScriptARRAY& out, uint16_t expectedClass) {
  NestingGUARD nest(*this);
  const uint64_t at = GetPosition();
  uint16_t code = ReadU16();
  uint32_t count = ReadU32();
  if (expectedClass && code != expectedClass) throw ErrorAt(at, kTitleUnknownClass, "array of an unexpected class", code);
  // Every element takes at least one byte (its user-property word from version 1.08 on).
  CheckCount(count, 1);
  // The old elements go only once the header has passed its checks. A failure further on leaves
  // the elements read so far.
  out.Clear();
  out.elementClass = code;
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<ScriptBASE> element = MakeByClassCode(code);
    // The factory is asked per element, so an empty array of an unknown class still loads.
    if (!element) throw ErrorAt(at, kTitleUnknownClass, "array of a class that cannot be made", code);
    element->SerializeStream(*this);
    // Until this release the unique_ptr frees the element if its reading throws.
    out.Add(element.release());
  }
}

void TitleSTREAM::WriteScriptArray(const ScriptARRAY& array) {
  WriteU16(array.elementClass);
  WriteU32(uint32_t(array.elements.size()));
  for (ScriptBASE* e : array.elements) e->SerializeStream(*this);
}

void TitleSTREAM::ReadSwitch(ScriptSWITCH& out, PropertyDESC::AcceptsCode accepts) {
  const uint64_t at = GetPosition();
  uint16_t code = ReadU16();
  // The old object is dropped first; every failure below also resets the code to 0, so no code is
  // left without its object.
  out.object.reset();
  out.code = code;
  if (code == 0) return;
  if (accepts && !accepts(code)) {
    out.code = 0;
    throw ErrorAt(at, kTitleUnknownClass, "sub object of an unexpected class", code);
  }
  try {
    ReadTaggedObject(*this, out.object, out.code, at);
  } catch (...) {
    out.code = 0;
    throw;
  }
}

void TitleSTREAM::WriteSwitch(const ScriptSWITCH& value) {
  // A code without an object is written as 0, otherwise the reader would expect a property stream
  // after it.
  uint16_t code = value.object ? value.code : 0;
  WriteU16(code);
  if (code) value.object->SerializeStream(*this);
}

void ReadObjectStream(TitleSTREAM& stream, ScriptBASE& object) {
  try {
    object.SerializeStream(stream);
  } catch (TitleERROR& e) {
    // An object's own checks know no position: theirs is where the object's reading stopped.
    if (!e.file) {
      e.file = stream.file;
      e.offset = stream.GetPosition();
    }
    // Rethrows the same exception object, so the position just filled in travels with it.
    throw;
  }
}

int ReadTaggedObject(TitleSTREAM& stream, std::unique_ptr<ScriptBASE>& out, uint16_t& code, uint64_t codeOffset) {
  TitleSTREAM::NestingGUARD nest(stream);
  std::unique_ptr<ScriptBASE> object = MakeByClassCode(code);
  if (!object) throw stream.ErrorAt(codeOffset, kTitleUnknownClass, "object of a class that cannot be made", code);
  ReadObjectStream(stream, *object);
  ScriptBASE* replacement = nullptr;
  int32_t newCode = -1;
  // A non-zero result means the object asked to be replaced: the replacement and its code go to
  // the caller, and the object just read is destroyed on return.
  if (object->ConvertOnLoad(kTitleVersion, &replacement, &newCode) != 0) {
    out.reset(replacement);
    code = uint16_t(newCode);
    return 1;
  }
  out = std::move(object);
  return 0;
}

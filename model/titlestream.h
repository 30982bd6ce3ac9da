#pragma once
// TitleSTREAM: the read/write context of title files and of every object's SerializeStream.
// All integers are little-endian, nothing is aligned. Every length and count read is checked
// against what is left of the file; a short or damaged read throws TitleERROR.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "model/propertydesc.h"
#include "model/rawio.h"
#include "model/titlefile.h"

class ScriptARRAY;
class ScriptBASE;
struct ScriptSWITCH;

enum TitleErrorCODE : int {
  kTitleShortRead = kRawShortRead,
  kTitleShortWrite = kRawShortWrite,
  kTitleBadFormat = 0x8020,    // a length, count, offset or version out of bounds
  kTitleUnknownClass = 0x8021, // a class code the factory does not make, or not allowed there
  kTitleTooDeep = 0x8022,      // nesting of objects, groups or pages past kMaxNesting
  kTitleTooLarge = 0x8023,     // the load would read more than its budget
};

class TitleERROR : public std::exception {
 public:
  TitleERROR(int code, const char* reason, int32_t classCode = -1) : code(code), reason(reason), classCode(classCode) {}
  const char* what() const noexcept override { return reason; }
  int code;
  const char* reason;
  int32_t classCode;  // the class code refused (kTitleUnknownClass); -1 for none
  // Where the read stopped, when known: the file under the stream and the byte offset in it.
  const TitleFILE* file = nullptr;
  uint64_t offset = 0;
};

// What was wrong, the class code refused and where in its file, in one line ("title data ends
// early at offset 300 of 512 bytes"; "the file is empty").
std::string DescribeTitleError(const TitleERROR& e);

constexpr uint32_t kTitleVersion = 0x10046;  // 1.70
constexpr uint32_t MakeTitleVersion(uint32_t major, uint32_t minor) { return (major << 16) | minor; }

class TitleSTREAM {
 public:
  // Objects, groups, effects and pages inside each other, deepest.
  static constexpr int kMaxNesting = 64;
  // Longest string read (bytes), and most elements of an array.
  static constexpr uint64_t kMaxStringBytes = 64u << 20;
  static constexpr uint64_t kMaxElements = 16u << 20;

  TitleSTREAM(TitleFILE* file, bool storing, uint32_t version = kTitleVersion)
      : file(file), storing(storing ? 1 : 0), version(version) {}

  bool IsStoring() const { return storing != 0; }
  bool IsLoading() const { return storing == 0; }

  // Reads or writes n raw bytes, by the storing flag.
  void TransferBlock(void* buffer, size_t n);
  void Read(void* buffer, size_t n);
  void Write(const void* buffer, size_t n);

  uint16_t ReadU16();
  uint32_t ReadU32();
  int32_t ReadI32() { return int32_t(ReadU32()); }
  double ReadDouble();
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteI32(int32_t v) { WriteU32(uint32_t(v)); }
  void WriteDouble(double v);
  // Reads or writes by the storing flag.
  void Transfer(uint16_t& v) { IsStoring() ? WriteU16(v) : void(v = ReadU16()); }
  void Transfer(uint32_t& v) { IsStoring() ? WriteU32(v) : void(v = ReadU32()); }
  void Transfer(int32_t& v) { IsStoring() ? WriteI32(v) : void(v = ReadI32()); }
  void Transfer(double& v) { IsStoring() ? WriteDouble(v) : void(v = ReadDouble()); }

  // u32 length n, n bytes, one zero byte; the text ends at its first zero byte.
  void ReadString(std::string& out);
  void WriteString(const std::string& text);
  void TransferString(std::string& text) { IsStoring() ? WriteString(text) : ReadString(text); }
  void ReadIntArray(IntARRAY& out);
  void WriteIntArray(const IntARRAY& values);
  void ReadStringArray(StringARRAY& out);
  void WriteStringArray(const StringARRAY& values);
  // u16 element class, u32 count, the elements' property streams. A non-zero
  // `expectedClass` refuses any other element class.
  void ReadScriptArray(ScriptARRAY& out, uint16_t expectedClass = 0);
  void WriteScriptArray(const ScriptARRAY& array);
  // u16 class code, then the object's property stream when the code is not 0.
  void ReadSwitch(ScriptSWITCH& out, PropertyDESC::AcceptsCode accepts = nullptr);
  void WriteSwitch(const ScriptSWITCH& value);
  // Presence words: 0 absent, 1 present (readers test only for zero).
  bool ReadPresence() { return ReadU32() != 0; }
  void WritePresence(bool present) { WriteU32(present ? 1 : 0); }

  uint64_t Remaining() const { return file->Remaining(); }
  // Throws unless `count` elements of at least `minBytesEach` bytes fit in the rest of the file.
  void CheckCount(uint64_t count, uint64_t minBytesEach) const;
  void Seek(uint64_t position);
  uint64_t GetPosition() const { return file->GetPosition(); }
  // An error at `offset` of this stream's file (by default where the stream stands).
  TitleERROR Error(int code, const char* reason, int32_t classCode = -1) const {
    return ErrorAt(GetPosition(), code, reason, classCode);
  }
  TitleERROR ErrorAt(uint64_t offset, int code, const char* reason, int32_t classCode = -1) const;

  // Counts one level of nesting for its lifetime; throws past kMaxNesting.
  class NestingGUARD {
   public:
    explicit NestingGUARD(TitleSTREAM& s);
    ~NestingGUARD() { --stream_.depth; }
    NestingGUARD(const NestingGUARD&) = delete;
    NestingGUARD& operator=(const NestingGUARD&) = delete;

   private:
    TitleSTREAM& stream_;
  };

  TitleFILE* file;
  int storing;
  uint32_t version;
  int depth = 0;
};

// Reads an object's property stream; an error thrown without a position gets the one where the
// reading stopped.
void ReadObjectStream(TitleSTREAM& stream, ScriptBASE& object);

// Makes the object of `code`, reads it and lets it convert itself. Throws TitleERROR for a
// code the factory does not make (at `codeOffset`, where the code was read). Returns 1 when
// ConvertOnLoad replaced the object (the new code is in `code`), else 0.
int ReadTaggedObject(TitleSTREAM& stream, std::unique_ptr<ScriptBASE>& out, uint16_t& code, uint64_t codeOffset);

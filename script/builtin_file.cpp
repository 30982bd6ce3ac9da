// Built-ins of files and folders: the 20 program-wide file slots with text fields, text lines
// and binary records, the directory search, GetDir, ChDir, attributes and the file dialog.
// Paths go through the platform's Windows-path layer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/script_files.h"
#include "script/basic/values.h"
#include "script/builtin_args.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/playframe_services.h"

namespace {

enum : int32_t { OM_APPEND = 1, OM_INPUT = 2, OM_OUTPUT = 3, OM_BINARY = 4, OM_RANDOM = 5 };
enum : int32_t { OA_READ = 1, OA_WRITE = 2, OA_READWRITE = 3 };

constexpr int kFileSlots = 20;
// The text window of FileInput and FileLineInput: a field or line longer than this is read in
// pieces.
constexpr size_t kTextWindow = 4095;
// A STRING record of this length or more cannot be stored: its length would be read back alone.
constexpr int64_t kMaxRecordString = 32000;
constexpr size_t kMaxDirName = 260;

// A slot is free while fd is below 0. The default values describe a free slot, and CloseFileSlot
// returns to them by assigning a new FileSLOT.
struct FileSLOT {
  int fd = -1;
  // The slots are shared by the program, but SlotOf accepts a number just from the window that
  // opened it.
  PlayFrameSERVICES* owner = nullptr;
  int32_t access = 0;
  int32_t mode = 0;
  // Stays 1 outside OM_RANDOM, so FileSeek and FileLoc count bytes there. It is at least 1, which
  // the divisions by it rely on.
  int32_t recordLength = 1;
  // Byte offset from 0 where the next read or write starts.
  int64_t position = 0;
  // Bounds the reads of the slot. It is taken at opening and raised by WriteSlot, so growth from
  // elsewhere is not seen.
  int64_t mappedSize = 0;  // the file's size as the slot knows it
  bool writable = false;
};

FileSLOT g_slots[kFileSlots];

struct DirSEARCH {
  bool open = false;
  std::vector<std::string> names;
  size_t next = 0;
};
// The one search of the program: a new DirFirst replaces it, whichever window calls.
DirSEARCH g_search;

void CloseFileSlot(FileSLOT& s) {
  platform::CloseScriptFile(s.fd);
  s = FileSLOT{};
}

// The slot of a valid file number (1-20, in use, opened from this window), else null with
// status 0x4501.
FileSLOT* SlotOf(int32_t number, int* status) {
  PlayFrameSERVICES* window = GetScriptHostContext().window;
  if (number >= 1 && number <= kFileSlots) {
    FileSLOT& s = g_slots[number - 1];
    if (s.fd >= 0 && window && s.owner == window) return &s;
  }
  *status = SS_FILE_NUMBER;
  return nullptr;
}

// The position is a separate argument so that a caller can work on a local copy and move the slot
// after the whole operation has succeeded. A failed read leaves it alone.
bool ReadSlot(FileSLOT& s, int64_t* position, void* to, size_t count) {
  // There are no partial reads: 4 bytes at position 8 of a 10-byte file fail.
  if (*position < 0 || *position + int64_t(count) > s.mappedSize) return false;
  if (count && !platform::ReadScriptFile(s.fd, *position, to, count)) return false;
  *position += int64_t(count);
  return true;
}

bool WriteSlot(FileSLOT& s, int64_t* position, const void* from, size_t count) {
  if (!s.writable || *position < 0) return false;
  const int64_t end = *position + int64_t(count);
  if (end > s.mappedSize) {
    if (!platform::ResizeScriptFile(s.fd, end)) return false;
    // Updated straight after the resize, so the slot knows the real size even if the write below
    // fails.
    s.mappedSize = end;
  }
  if (count && !platform::WriteScriptFile(s.fd, *position, from, count)) return false;
  *position = end;
  return true;
}

// The text window at the slot's position, zero-ended; empty at or past the end.
std::string TextWindow(FileSLOT& s) {
  if (s.position >= s.mappedSize) return {};
  // The position is before the end here, so the window holds at least one byte.
  const size_t n = size_t(std::min<int64_t>(s.mappedSize - s.position, int64_t(kTextWindow)));
  std::string text(n, '\0');
  // Reading the window does not move the slot; the callers advance it by the part they used.
  int64_t at = s.position;
  if (!ReadSlot(s, &at, text.data(), n)) return {};
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }
// A space ends a field as well, so a text with spaces in it has to be quoted.
bool EndsUnquoted(char c) { return c == 0 || c == 26 || c == ',' || c == ' ' || c == '\r' || c == '\n'; }

size_t SkipFileBlanks(const std::string& w, size_t at) {
  while (at < w.size() && IsBlank(w[at])) ++at;
  return at;
}

size_t FindFieldEnd(const std::string& w, size_t at) {
  while (at < w.size() && !EndsUnquoted(w[at])) ++at;
  return at;
}

// Passes one separator: a run of spaces, a single comma or a single line end. As one comma is
// taken at a time, "1,,2" read into numbers gives 1, 0 and 2. A NUL or Ctrl-Z byte is not passed.
size_t SkipFieldSeparator(const std::string& w, size_t at) {
  if (at >= w.size()) return at;
  if (w[at] == ' ') {
    while (at < w.size() && w[at] == ' ') ++at;
  } else if (w[at] == ',') {
    ++at;
  } else if (w[at] == '\r') {
    ++at;
    if (at < w.size() && w[at] == '\n') ++at;
  } else if (w[at] == '\n') {
    ++at;
  }
  return at;
}

// ---- Binary records ----

bool PackValue(const TypeSCOPE& scope, FileSLOT& s, int64_t* position, const VALUE& cell, uint16_t type,
               int32_t fixedLength, int depth);

// Cells are written one after another without type, count or sizes, so the reading variable must
// be declared with the same layout.
bool PackVar(const TypeSCOPE& scope, FileSLOT& s, int64_t* position, const VarVALUE& var, int depth) {
  for (int32_t i = 0; i < var.nCells; ++i)
    if (!PackValue(scope, s, position, var.cells[i], var.type, var.fixedLength, depth)) return false;
  return true;
}

// Each part goes to the file at once. FilePut moves the slot after the whole variable is written,
// so after a failure the next put starts at the same place.
bool PackValue(const TypeSCOPE& scope, FileSLOT& s, int64_t* position, const VALUE& cell, uint16_t type,
               int32_t fixedLength, int depth) {
  switch (type) {
    case TYPE_BYTE: {
      const uint8_t b = uint8_t(cell.i);
      return WriteSlot(s, position, &b, 1);
    }
    case TYPE_SHORT: {
      // The low 16 bits are kept, lowest byte first: 70000 is stored as 4464.
      const uint8_t b[2] = {uint8_t(cell.i), uint8_t(cell.i >> 8)};
      return WriteSlot(s, position, b, 2);
    }
    case TYPE_INTEGER: {
      const uint32_t v = uint32_t(cell.i);
      const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      return WriteSlot(s, position, b, 4);
    }
    case TYPE_SINGLE: {
      // Cells hold a SINGLE as a double, but the record has 4 bytes, so digits beyond float
      // precision are lost.
      const float f = float(cell.d);
      return WriteSlot(s, position, &f, 4);
    }
    case TYPE_DOUBLE: return WriteSlot(s, position, &cell.d, 8);
    case TYPE_STRING: {
      size_t n = 0;
      const char* chars = CellChars(cell, type, &n);
      // Such a length is read back alone, without its text: the record is refused whole.
      if (int64_t(n) >= kMaxRecordString) return false;
      // The length takes 4 bytes and the text follows without its NUL: "abc" occupies 7 bytes.
      const uint32_t len = uint32_t(n);
      const uint8_t b[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
      return WriteSlot(s, position, b, 4) && WriteSlot(s, position, chars, n);
    }
    case TYPE_FIXSTRING: {
      // No length is stored for STRING*n. A null cell still writes fixedLength zero bytes, which
      // keeps the fields after it at their places.
      const int32_t n = cell.s ? FixedStrLen(cell.s) : fixedLength;
      std::string bytes(size_t(n > 0 ? n : 0), '\0');
      if (cell.s) std::memcpy(bytes.data(), FixedStrChars(cell.s), bytes.size());
      return WriteSlot(s, position, bytes.data(), bytes.size());
    }
    default: break;
  }
  const StructDEFINE* def = scope.Get(type);
  // An ANY cell ends here as well and fails, because Get returns null for ids below STRUCTBEGIN.
  // The depth limit bounds the recursion through nested types.
  if (!def || !cell.vars || depth > kMaxStructDepth) return false;
  for (int i = 0; i < def->count; ++i)
    if (!PackVar(scope, s, position, cell.vars[i], depth + 1)) return false;
  return true;
}

bool UnpackValue(const TypeSCOPE& scope, FileSLOT& s, int64_t* position, VALUE& cell, uint16_t type,
                 int32_t fixedLength, int depth);

// The counterpart of PackVar: the variable's own cell count decides how much is read. Cells filled
// before a failure keep their new values.
bool UnpackVar(const TypeSCOPE& scope, FileSLOT& s, int64_t* position, VarVALUE& var, int depth) {
  for (int32_t i = 0; i < var.nCells; ++i)
    if (!UnpackValue(scope, s, position, var.cells[i], var.type, var.fixedLength, depth)) return false;
  return true;
}

bool UnpackValue(const TypeSCOPE& scope, FileSLOT& s, int64_t* position, VALUE& cell, uint16_t type,
                 int32_t fixedLength, int depth) {
  uint8_t b[8] = {};
  switch (type) {
    case TYPE_BYTE:
      if (!ReadSlot(s, position, b, 1)) return false;
      cell.i = b[0];
      return true;
    case TYPE_SHORT:
      if (!ReadSlot(s, position, b, 2)) return false;
      // The cast through int16_t restores the sign: bytes FF FF give -1. A BYTE is read as 0 to
      // 255.
      cell.i = int16_t(uint16_t(b[0] | b[1] << 8));
      return true;
    case TYPE_INTEGER:
      if (!ReadSlot(s, position, b, 4)) return false;
      cell.i = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
      return true;
    case TYPE_SINGLE: {
      float f = 0;
      if (!ReadSlot(s, position, &f, 4)) return false;
      cell.d = f;
      return true;
    }
    case TYPE_DOUBLE: return ReadSlot(s, position, &cell.d, 8);
    case TYPE_STRING: {
      if (!ReadSlot(s, position, b, 4)) return false;
      const int32_t n = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
      // A length out of range stands alone: the variable keeps its text.
      if (n < 0 || n >= kMaxRecordString) return true;
      // The text is read into a temporary first, so a record that ends too early leaves the
      // variable's old string in place.
      std::string text(size_t(n), '\0');
      if (!ReadSlot(s, position, text.data(), text.size())) return false;
      char* fresh = ScriptStrNew(text.data(), text.size());
      ScriptStrFree(cell.s);
      cell.s = fresh;
      return true;
    }
    case TYPE_FIXSTRING: {
      if (!cell.s) cell.s = FixedStrNew(fixedLength, "", 0);
      // The size comes from the block in memory, so the record must hold exactly that many bytes
      // for this field.
      const int32_t n = FixedStrLen(cell.s);
      if (n > 0 && !ReadSlot(s, position, FixedStrChars(cell.s), size_t(n))) return false;
      FixedStrChars(cell.s)[n > 0 ? n : 0] = '\0';
      return true;
    }
    default: break;
  }
  const StructDEFINE* def = scope.Get(type);
  if (!def || !cell.vars || depth > kMaxStructDepth) return false;
  for (int i = 0; i < def->count; ++i)
    if (!UnpackVar(scope, s, position, cell.vars[i], depth + 1)) return false;
  return true;
}

// The record boundary after `from` for a record that took `used` bytes (OM_RANDOM).
int64_t RecordEnd(const FileSLOT& s, int64_t from, int64_t used) {
  const int64_t len = s.recordLength;
  // With a record length of 128, a value of 130 bytes leaves a rest of 2 and ends at 256, two
  // records on. A value of exactly 128 gets no padding.
  const int64_t rest = used % len;
  return from + used + (rest ? len - rest : 0);
}

// The ok flag tells an empty text, which may be printed, from a value that has no text form, such
// as a structure. Of an array, the first cell is used.
std::string FormatForFile(const VarVALUE* value, bool* ok) {
  *ok = true;
  if (!value || !value->cells || value->nCells < 1) {
    *ok = false;
    return {};
  }
  const VALUE& cell = value->cells[0];
  if (IsIntegerType(value->type)) return std::to_string(cell.i);
  if (IsFloatType(value->type)) {
    char out[64];
    FormatScriptDoubleFull(cell.d, out);
    return out;
  }
  if (IsStringType(value->type)) return TextOfArg(value);
  *ok = false;
  return {};
}

std::string UpperDir(std::string path) {
  if (path.size() > kMaxDirName) path.resize(kMaxDirName);
  for (char& c : path)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  // "C:\GAMES\" loses its last backslash, while a root such as "C:\" keeps it because of the
  // length test.
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

// Closes the files of one window and leaves those of others open. The search has no owner, so
// endSearch drops it whoever started it.
void CloseScriptFiles(PlayFrameSERVICES* window, int endSearch) {
  for (FileSLOT& s : g_slots)
    if (s.fd >= 0 && s.owner == window) CloseFileSlot(s);
  if (endSearch) g_search = DirSEARCH{};
}

// Takes the lowest free slot and returns its index plus 1 as the file number. The slot is filled
// in after the file has been opened and, for output, emptied, so a failure leaves it free.
CV_BUILTIN(FileOpen) {
  PlayFrameSERVICES* window = GetScriptHostContext().window;
  const int32_t mode = args[1]->i, access = args[2]->i;
  int slot = -1;
  for (int i = 0; i < kFileSlots && slot < 0; ++i)
    if (g_slots[i].fd < 0) slot = i;
  if (!window || slot < 0 || mode < OM_APPEND || mode > OM_RANDOM) {
    *status = SS_FILE_OPEN;
    return NewEmptyResult();
  }
  // Append and output write whatever access says, and input does not. Access decides for binary
  // and random files alone.
  const bool writable = mode == OM_APPEND || mode == OM_OUTPUT ||
                        ((mode == OM_BINARY || mode == OM_RANDOM) && (access == OA_WRITE || access == OA_READWRITE));
  const std::string path = platform::ResolveScriptPath(StringArg(args, 0));
  const int fd = platform::OpenScriptFile(path, writable);
  if (fd < 0) {
    *status = SS_FILE_OPEN;
    return NewEmptyResult();
  }
  // Output starts a new file: a shorter text must not keep the old tail.
  if (mode == OM_OUTPUT && !platform::ResizeScriptFile(fd, 0)) {
    platform::CloseScriptFile(fd);
    *status = SS_FILE_OPEN;
    return NewEmptyResult();
  }
  FileSLOT& s = g_slots[slot];
  s.fd = fd;
  s.owner = window;
  s.access = access;
  s.mode = mode;
  // A record length below 1 counts as 1: records of single bytes.
  s.recordLength = mode == OM_RANDOM ? (args[3]->i >= 1 ? args[3]->i : 1) : 1;
  // Read after the truncation above, so output starts with size 0, and before the position, which
  // append sets to this size.
  s.mappedSize = platform::ScriptFileSize(fd);
  s.position = mode == OM_APPEND ? s.mappedSize : 0;
  s.writable = writable;
  return NewIntResult(slot + 1);
}

// An unknown number changes nothing here except the status that SlotOf sets.
CV_BUILTIN(FileClose) {
  if (FileSLOT* s = SlotOf(args[0]->i, status)) CloseFileSlot(*s);
  return NewEmptyResult();
}

// Reads one field: it takes a window of text, skips blanks, converts the field to the variable's
// type, passes the separator and then moves the slot by the bytes used. The result is 1 for a
// field and 0 at the end of the file or for a variable that cannot take one.
CV_BUILTIN(FileInput) {
  FileSLOT* s = SlotOf(args[0]->i, status);
  if (!s) return NewEmptyResult();
  if (s->mode != OM_INPUT) {
    *status = SS_FILE_MODE;
    return NewEmptyResult();
  }
  VarVALUE* var = AnyArg(args, 1);
  const std::string w = TextWindow(*s);
  if (w.empty() || !var || !var->cells || var->nCells < 1) return NewIntResult(0);
  size_t at = 0;
  if (IsNumericType(var->type)) {
    at = SkipFileBlanks(w, at);
    // The string is NUL-terminated, so strtod cannot run past the window.
    const char* start = w.c_str() + at;
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start) {
      // Not a number: the field is passed over and reads as 0, so that a loop reading to the
      // end of the file ends.
      value = 0;
      at = FindFieldEnd(w, at);
    } else {
      // Only the numeric part is used up: "12abc" gives 12, and the next read starts at "abc".
      at += size_t(end - start);
    }
    if (IsIntegerType(var->type))
      var->cells[0].i = DoubleToIntClamped(value);
    else
      var->cells[0].d = value;
    at = SkipFieldSeparator(w, at);
  } else if (IsStringType(var->type)) {
    at = SkipFileBlanks(w, at);
    size_t from = at, to = 0;
    bool quoted = false;
    if (at < w.size() && w[at] == '"') {
      const size_t close = w.find('"', at + 1);
      // Without a closing quote in the window, the field is read as unquoted and the opening quote
      // stays part of the text.
      if (close != std::string::npos) {
        quoted = true;
        from = at + 1;
        to = close;
      }
    }
    if (!quoted) to = FindFieldEnd(w, from);
    StoreStringArg(var, w.data() + from, to - from);
    at = quoted ? to + 1 : SkipFieldSeparator(w, to);
  } else {
    return NewIntResult(0);
  }
  // A field that stops at a NUL or Ctrl-Z byte before anything was read passes over that byte,
  // so that every read that answers 1 moves on.
  if (at == 0) at = 1;
  s->position += int64_t(at);
  return NewIntResult(1);
}

// Unlike FileInput, keeps leading blanks, commas and quotes. An empty line stores "" and returns
// 1, which tells it from the end of the file.
CV_BUILTIN(FileLineInput) {
  FileSLOT* s = SlotOf(args[0]->i, status);
  if (!s) return NewEmptyResult();
  if (s->mode != OM_INPUT) {
    *status = SS_FILE_MODE;
    return NewEmptyResult();
  }
  VarVALUE* var = AnyArg(args, 1);
  if (!var || !IsStringType(var->type)) return NewIntResult(0);
  const std::string w = TextWindow(*s);
  if (w.empty()) return NewIntResult(0);
  // The line ends at its own end, CR or LF, whichever comes first.
  size_t end = w.find_first_of("\r\n");
  if (end == std::string::npos) end = w.size();
  // The slot has not moved yet, so a variable that cannot be written does not cost the line.
  if (!StoreStringArg(var, w.data(), end)) return NewIntResult(0);
  size_t at = end;
  // Takes CR LF as one line end and also either byte alone: "ab" followed by CR LF moves the slot
  // by 4.
  if (at < w.size() && w[at] == '\r') ++at;
  if (at < w.size() && w[at] == '\n') ++at;
  s->position += int64_t(at);
  return NewIntResult(1);
}

CV_BUILTIN(FilePrint) {
  FileSLOT* s = SlotOf(args[0]->i, status);
  if (!s) return NewEmptyResult();
  if (s->mode != OM_APPEND && s->mode != OM_OUTPUT) {
    *status = SS_FILE_MODE;
    return NewEmptyResult();
  }
  bool ok = false;
  std::string text = FormatForFile(AnyArg(args, 1), &ok);
  // A value without a text form writes nothing and leaves the file open.
  if (!ok) return NewEmptyResult();
  // 1 ends the line, 2 adds a tab, and other values add nothing, so that the next print continues
  // directly.
  if (args[2]->i == 1) text += "\r\n";
  if (args[2]->i == 2) text += "\t";
  if (!WriteSlot(*s, &s->position, text.data(), text.size())) {
    // A failed write gives up the file: the slot becomes free, and using the number again sets
    // SS_FILE_NUMBER until another open takes the slot.
    CloseFileSlot(*s);
    return NewEmptyResult();
  }
  return NewIntResult(1);
}

CV_BUILTIN(FileGet) {
  FileSLOT* s = SlotOf(args[0]->i, status);
  if (!s) return NewEmptyResult();
  if (s->mode != OM_BINARY && s->mode != OM_RANDOM) {
    *status = SS_FILE_MODE;
    return NewEmptyResult();
  }
  VarVALUE* var = AnyArg(args, 1);
  if (!var || !var->cells) return NewIntResult(0);
  // Works on a local position, so a variable that could not be read completely leaves the slot
  // where it was and the get can be repeated.
  int64_t at = s->position;
  if (!UnpackVar(runner->Scope(), *s, &at, *var, 0)) return NewIntResult(0);
  // Skips the unused rest of the record, counted from where this read began.
  if (s->mode == OM_RANDOM) at = RecordEnd(*s, s->position, at - s->position);
  s->position = at;
  return NewIntResult(1);
}

CV_BUILTIN(FilePut) {
  FileSLOT* s = SlotOf(args[0]->i, status);
  if (!s) return NewEmptyResult();
  // Both conditions are needed: the mode must use records, and the file must have been opened for
  // writing.
  if ((s->mode != OM_BINARY && s->mode != OM_RANDOM) || (s->access != OA_WRITE && s->access != OA_READWRITE)) {
    *status = SS_FILE_MODE;
    return NewEmptyResult();
  }
  const VarVALUE* value = AnyArg(args, 1);
  if (!value || !value->cells) return NewIntResult(0);
  int64_t at = s->position;
  if (!PackVar(runner->Scope(), *s, &at, *value, 0)) return NewIntResult(0);
  if (s->mode == OM_RANDOM) {
    const int64_t end = RecordEnd(*s, s->position, at - s->position);
    // Fills the record with zeros, so that the file grows by full records and the next put starts
    // on a boundary. A 130-byte value with length 128 gets 126 zeros.
    const std::string zeros(size_t(end - at), '\0');
    if (!WriteSlot(*s, &at, zeros.data(), zeros.size())) return NewIntResult(0);
  }
  // WriteSlot has moved the local position past the padding, so this is already the record end.
  s->position = at;
  return NewIntResult(1);
}

CV_BUILTIN(FileReset) {
  // Passes 0 so that a directory search in progress survives the reset.
  if (PlayFrameSERVICES* window = GetScriptHostContext().window) CloseScriptFiles(window, 0);
  return NewEmptyResult();
}

CV_BUILTIN(FileSeek) {
  FileSLOT* s = SlotOf(args[0]->i, status);
  if (!s) return NewEmptyResult();
  if (s->mode != OM_BINARY && s->mode != OM_RANDOM) {
    *status = SS_FILE_MODE;
    return NewEmptyResult();
  }
  // Record numbers start at 1: record 3 of length 128 is at byte 256. The 64-bit product cannot
  // overflow for int32 factors.
  const int64_t position = (int64_t(args[1]->i) - 1) * s->recordLength;
  // A position equal to the size is allowed, so a following put can append. Anything beyond gives
  // 0 and leaves the slot in place.
  if (position < 0 || position > s->mappedSize) return NewEmptyResult();
  s->position = position;
  return NewIntResult(1);
}

CV_BUILTIN(FileLoc) {
  FileSLOT* s = SlotOf(args[0]->i, status);
  if (!s) return NewEmptyResult();
  if (s->mode != OM_BINARY && s->mode != OM_RANDOM) {
    *status = SS_FILE_MODE;
    return NewEmptyResult();
  }
  // Gives the number of full records before the position, counted from 0, whereas FileSeek counts
  // from 1: after seeking to record 3 this returns 2.
  return NewIntResult(int32_t(std::min<int64_t>(s->position / s->recordLength, INT32_MAX)));
}

CV_BUILTIN(FileSize) {
  const int64_t n = platform::FileLength(platform::ResolveScriptPath(StringArg(args, 0)));
  // A script INTEGER has 32 bits, so larger sizes are reported as INT32_MAX.
  return NewIntResult(int32_t(std::min<int64_t>(n, INT32_MAX)));
}

// Collects all matching names at once, so files added or deleted later do not change what DirNext
// returns. An empty result means that nothing matched.
CV_BUILTIN(DirFirst) {
  g_search = DirSEARCH{};
  g_search.names = platform::ListScriptMatches(StringArg(args, 0));
  g_search.open = true;
  if (g_search.names.empty()) return NewStringResult("");
  // Name 0 is returned by this call, so DirNext goes on at 1.
  g_search.next = 1;
  return NewStringResult(g_search.names[0].c_str());
}

CV_BUILTIN(DirNext) {
  // The end of the list and a missing search both give "", and further calls keep giving it.
  if (!g_search.open || g_search.next >= g_search.names.size()) return NewStringResult("");
  return NewStringResult(g_search.names[g_search.next++].c_str());
}

CV_BUILTIN(GetDir) {
  std::string native;
  switch (args[0]->i) {
    case 0: native = platform::ScriptCurrentFolder(); break;
    case 1: native = platform::ScriptWindowsFolder(); break;
    case 2: native = platform::ScriptSystemFolder(); break;
    case 3: {
      PlayFrameSERVICES* window = GetScriptHostContext().window;
      native = window ? window->TitleFolder() : std::string();
      // Returned early so that an empty folder is not put through the path conversion.
      if (native.empty()) return NewStringResult("");
      break;
    }
    case 4: native = platform::ProgramFolder(); break;
    default: return NewStringResult("");
  }
  // The native path is converted to the script's form first, because UpperDir looks for a
  // backslash at the end.
  return NewStringResult(UpperDir(platform::ToScriptPath(native)).c_str());
}

CV_BUILTIN(ChDir) { return NewIntResult(platform::SetScriptCurrentFolder(StringArg(args, 0)) ? 1 : 0); }

CV_BUILTIN(FileAttr) { return NewIntResult(platform::ScriptFileAttributes(StringArg(args, 0))); }

CV_BUILTIN(GetFileName) {
  PlayFrameSERVICES* window = GetScriptHostContext().window;
  // The dialog belongs to a window, so without one the answer is the empty name.
  if (!window) return NewStringResult("");
  return NewStringResult(window
                             ->RunFileDialog(args[0]->i != 0, StringArg(args, 1), StringArg(args, 2), args[3]->i != 0,
                                             StringArg(args, 4))
                             .c_str());
}

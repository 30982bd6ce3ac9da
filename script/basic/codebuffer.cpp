/*
 * Builds, searches and frees the image of a compiled script. Code is one byte vector of
 * length-prefixed records, appended at the end and walked by adding each record's length. Names
 * resolve to table indexes: variables through a lazily updated hash index, functions and TYPEs by
 * linear scan. The image owns the functions, names, dimension arrays and pool strings in its
 * tables, although the table entries are plain structs copied by value, so freeing happens only
 * through the destructor and the helpers it calls.
 */
#include "script/basic/codebuffer.h"

#include <cstdlib>
#include <iterator>
#include <new>

#include "script/basic/codepage.h"

const KeywordDESC kKeywordTable[] = {
    {"IF", 15},       {"THEN", 16},     {"ELSEIF", 17},   {"ELSE", 18},       {"ENDIF", 19},
    {"FOR", 20},      {"TO", 21},       {"STEP", 22},     {"NEXT", 23},       {"GOTO", 24},
    {"GOSUB", 25},    {"RETURN", 26},   {"END", 27},      {"INPUT", 28},      {"PRINT", 29},
    {"DIM", 30},      {"AS", 31},       {"TYPE", 32},     {"AND", 82},        {"OR", 83},
    {"XOR", 55},      {"NOT", 84},      {"MOD", 54},      {"EXIT", 33},       {"DO", 34},
    {"WHILE", 35},    {"UNTIL", 36},    {"LOOP", 37},     {"FUNCTION", 38},   {"SUB", 39},
    {"BYVAL", 40},    {"BYREF", 41},    {"BREAKPOINT", 42}, {"LIB", 43},      {"DECLARE", 44},
    {"PUBLIC", 45},   {"READ", 46},     {"DATA", 47},     {"RESTORE", 48},    {"REM", 49},
    {"TREAT", 51},    {"REDIM", 52},    {"PRESERVE", 53}, {"LIKE", 56},       {"END_OF_RES", -1},
};

int LookupKeyword(const char* name, size_t length) {
  if (length > kMaxNameBytes) length = kMaxNameBytes;
  char first = length ? name[0] : 0;
  if (first >= 'a' && first <= 'z') first = char(first - 32);
  // Guards the index into the 26 lists below; names starting with a digit, an underscore or
  // nothing leave here.
  if (first < 'A' || first > 'Z') return -1;
  // The keywords by their first letter, in table order, each list ending with -1.
  static const auto* const kByFirst = [] {
    auto* lists = new std::vector<int>[26];
    for (int i = 0; kKeywordTable[i].id != -1; ++i) lists[kKeywordTable[i].name[0] - 'A'].push_back(i);
    for (int c = 0; c < 26; ++c) lists[c].push_back(-1);
    return lists;
  }();
  for (const int* at = kByFirst[first - 'A'].data(); *at >= 0; ++at) {
    const KeywordDESC* k = &kKeywordTable[*at];
    size_t i = 0;
    for (; i < length && k->name[i]; ++i) {
      char c = name[i];
      if (c >= 'a' && c <= 'z') c = char(c - 32);
      if (c != k->name[i]) break;
    }
    // Both texts must end together: "end" runs out inside ENDIF, where the next letter is I, and
    // goes on to match END.
    if (i == length && k->name[i] == 0) return k->id;
  }
  return -1;
}

// The copy comes from malloc, so it must be released with free, while dimension arrays come from
// new[] and need delete[].
char* DupName(const char* text, size_t length) {
  char* s = static_cast<char*>(std::malloc(length + 1));
  std::memcpy(s, text, length);
  s[length] = 0;
  return s;
}

void FreeVarDefine(VarDEFINE& def) {
  std::free(def.name);
  delete[] def.dims;
  // Cleared pointers make a second call on the same definition harmless.
  def.name = nullptr;
  def.dims = nullptr;
}

void FreeStructDefine(StructDEFINE& def) {
  std::free(def.name);
  for (ItemNODE* n = def.first; n;) {
    ItemNODE* next = n->next;
    std::free(n->name);
    delete[] n->dims;
    delete n;
    n = next;
  }
  def.name = nullptr;
  def.first = nullptr;
}

int64_t ElementBytes(uint16_t type, int32_t length, const StructDEFINE* structDef) {
  if (IsStructType(type)) return 8 + (structDef ? structDef->valueBytes : 0);
  // STRING*10 counts as 8 + 16 + 10 = 34 bytes.
  if (type == TYPE_FIXSTRING) return 8 + 16 + int64_t(length);
  if (type == TYPE_STRING) return 8 + 16;
  return 8;
}

ExFuncDECLARE::~ExFuncDECLARE() {
  // The base struct declares the name const, but this type owns it, hence the cast.
  std::free(const_cast<char*>(name));
  delete[] byRef;
  delete[] paramTypes;
  delete[] paramLengths;
  std::free(library);
  for (VarDEFINE& v : locals) FreeVarDefine(v);
}

bool ExFuncDECLARE::SameSignature(const ExFuncDECLARE& o) const {
  if (returnType != o.returnType || returnLength != o.returnLength || paramCount != o.paramCount) return false;
  for (int i = 0; i < paramCount; ++i) {
    // A missing array equals one filled with zeros, so declarations that differ only in that way
    // still match. The name is not compared; AddFuncDecl has matched it already.
    uint8_t a = byRef ? byRef[i] : 0, b = o.byRef ? o.byRef[i] : 0;
    int32_t la = paramLengths ? paramLengths[i] : 0, lb = o.paramLengths ? o.paramLengths[i] : 0;
    if (a != b || paramTypes[i] != o.paramTypes[i] || la != lb) return false;
  }
  if (!library != !o.library) return false;
  return !library || ScriptNameEquals(library, o.library);
}

CodeBUFFER::~CodeBUFFER() {
  for (ExFuncDECLARE* f : functions) delete f;
  for (StructDEFINE& t : types) FreeStructDefine(t);
  for (PoolRECORD& r : constants)
    if (r.type == TYPE_STRING) ScriptStrFree(r.value.s);
  for (PoolRECORD& r : data)
    if (r.type == TYPE_STRING) ScriptStrFree(r.value.s);
  for (VarDEFINE& v : vars) FreeVarDefine(v);
}

void CodeBUFFER::Release(CodeBUFFER* image, int flags) {
  if (!image) return;
  if (flags & 1) {
    delete image;
    return;
  }
  // Without bit 0 the object is destroyed and built again in place, so pointers to the image stay
  // valid while its tables become empty.
  image->~CodeBUFFER();
  new (image) CodeBUFFER();
}

namespace {
// Hash of a name as ScriptNameEquals compares it: ASCII letters folded, double-byte
// characters taken as they stand.
uint32_t NameHash(const char* a) {
  uint32_t h = 2166136261u;
  for (;;) {
    uint8_t c = uint8_t(*a);
    // The second byte may lie in the range of a-z and must not be folded. A lead byte just before
    // the terminator is hashed alone, so the loop cannot step over the end.
    if (c >= 0x81 && IsScriptLeadByte(c) && a[1] != 0) {
      h = (h ^ c) * 16777619u;
      h = (h ^ uint8_t(a[1])) * 16777619u;
      a += 2;
      continue;
    }
    if (!c) return h;
    if (c >= 'a' && c <= 'z') c = uint8_t(c - 32);
    h = (h ^ c) * 16777619u;
    ++a;
  }
}
}  // namespace

void CodeBUFFER::IndexVars() const {
  int page = int(GetScriptCodePage());
  // At most half full.
  if (page != varsCodePage_ || varsIndexed_ > vars.size() || varSlots_.size() < 2 * vars.size() + 2) {
    size_t n = 16;
    while (n < 2 * vars.size() + 2) n *= 2;
    // The slot count stays a power of two so that the mask works, and empty slots remain to end
    // every probe. With 8 variables n becomes 32 and 64 slots are made, enough until the 32nd
    // variable.
    varSlots_.assign(n * 2, -1);
    varsIndexed_ = 0;
    varsCodePage_ = page;
  }
  size_t mask = varSlots_.size() - 1;
  for (; varsIndexed_ < vars.size(); ++varsIndexed_) {
    const char* name = vars[varsIndexed_].name;
    // An unnamed variable counts as indexed but gets no slot, so no lookup finds it.
    if (!name) continue;
    size_t at = NameHash(name) & mask;
    bool seen = false;  // the first of equal names is the one found
    for (; varSlots_[at] >= 0; at = (at + 1) & mask)
      if (ScriptNameEquals(vars[size_t(varSlots_[at])].name, name)) {
        seen = true;
        break;
      }
    if (!seen) varSlots_[at] = int32_t(varsIndexed_);
  }
}

int CodeBUFFER::LookupVarDefine(const char* name) const {
  // A const lookup may therefore write the index. Only the count and code page are checked: a name
  // replaced in place would go unnoticed.
  if (varsIndexed_ != vars.size() || varsCodePage_ != int(GetScriptCodePage()) || varSlots_.empty()) IndexVars();
  size_t mask = varSlots_.size() - 1;
  for (size_t at = NameHash(name) & mask; varSlots_[at] >= 0; at = (at + 1) & mask)
    if (ScriptNameEquals(vars[size_t(varSlots_[at])].name, name)) return varSlots_[at];
  return -1;
}

int CodeBUFFER::LookupFunction(const char* name) const {
  for (size_t i = 0; i < functions.size(); ++i)
    if (ScriptNameEquals(functions[i]->name, name)) return int(i);
  return -1;
}

const StructDEFINE* CodeBUFFER::GetStruct(uint16_t type) const {
  // Ids below STRUCTBEGIN and public TYPEs have no entry in this table; callers get null for them.
  if (type < STRUCTBEGIN || IsPublicStructType(type)) return nullptr;
  size_t i = type - STRUCTBEGIN;
  return i < types.size() ? &types[i] : nullptr;
}

int CodeBUFFER::LookupComponent(const char* name, uint16_t type) const {
  const StructDEFINE* def = GetStruct(type);
  if (!def) return -1;
  int n = 0;
  for (const ItemNODE* item = def->first; item; item = item->next, ++n)
    if (ScriptNameEquals(item->name, name)) return n;
  return -1;
}

int CodeBUFFER::LookupStruct(const char* name) const {
  static const char* const kTypeNames[] = {"ANY", "BYTE", "SHORT", "INTEGER", "DOUBLE", "SINGLE", "STRING"};
  for (int i = 0; i < int(std::size(kTypeNames)); ++i)
    if (ScriptNameEquals(kTypeNames[i], name)) return i;
  for (size_t i = 0; i < types.size(); ++i)
    if (ScriptNameEquals(types[i].name, name)) return int(STRUCTBEGIN + i);
  return -1;
}

const ItemNODE* CodeBUFFER::GetItemNode(int n, uint16_t type) const {
  const StructDEFINE* def = GetStruct(type);
  // A negative n must be refused here, since the loop below would stop at once and return the
  // first item. An n past the end gives null.
  if (!def || n < 0) return nullptr;
  const ItemNODE* item = def->first;
  while (item && n-- > 0) item = item->next;
  return item;
}

// Records are a few bytes: copied byte by byte rather than through a library copy each.
void CodeBUFFER::AddCode(const uint8_t* record) {
  uint8_t n = record[0];
  size_t at = code.size();
  // Resizing may move the buffer, so the record must not lie inside it, and earlier pointers into
  // the code become invalid.
  code.resize(at + n);
  uint8_t* to = code.data() + at;
  for (uint8_t i = 0; i < n; ++i) to[i] = record[i];
}

void CodeBUFFER::AddCommCode(uint8_t token) {
  switch (token) {
    case TK_IF: {
      uint8_t r[kIfRecordBytes] = {kIfRecordBytes, TK_IF};
      // The two operands fill bytes 2-5 and 6-9, leaving byte 10 for the one-line flag.
      SetRecordOperand(r, -1);
      SetRecordOperandB(r, -1);
      r[kIfSingleByte] = 0;
      AddCode(r);
      return;
    }
    case TK_ELSEIF:
    case TK_FOR:
    case TK_DO:
    // These tokens carry an operand, so they need the six-byte shape even before a value is known.
    case TK_FUNCBEGIN: AddIndexCode(token, -1); return;
    default: {
      uint8_t r[kCommRecordBytes] = {kCommRecordBytes, token};
      AddCode(r);
    }
  }
}

void CodeBUFFER::AddIndexCode(uint8_t token, int32_t operand) {
  uint8_t r[kIndexRecordBytes] = {kIndexRecordBytes, token};
  SetRecordOperand(r, operand);
  AddCode(r);
}

int CodeBUFFER::AddVarDefine(const char* name, uint16_t type, int32_t count, const int32_t* dims, int32_t length) {
  VarDEFINE def;
  def.name = DupName(name, std::strlen(name));
  def.type = type;
  def.length = length;
  def.dimCount = count;
  // Scalars (0) and dynamic arrays (-1) keep null dims. Name and dimensions are copied, so the
  // caller keeps its own.
  if (count > 0) {
    def.dims = new int32_t[count];
    std::memcpy(def.dims, dims, sizeof(int32_t) * size_t(count));
  }
  vars.push_back(def);
  return int(vars.size() - 1);
}

ExFuncDECLARE* CodeBUFFER::AddFuncDecl(ExFuncDECLARE* decl) {
  int i = LookupFunction(decl->name);
  // The image takes ownership only when it returns the pointer passed in. For a matching repeat it
  // returns the earlier declaration, for a conflicting one null, and the new object stays with the
  // caller.
  if (i >= 0) return functions[size_t(i)]->SameSignature(*decl) ? functions[size_t(i)] : nullptr;
  functions.push_back(decl);
  return decl;
}

static PoolRECORD MakePool(uint8_t type, const void* value) {
  PoolRECORD r;
  r.type = type;
  if (type == TYPE_STRING)
    r.value.s = ScriptStrNew(static_cast<const char*>(value));
  else if (IsFloatType(type))
    std::memcpy(&r.value.d, value, 8);
  else
    std::memcpy(&r.value.i, value, 4);
  return r;
}

int CodeBUFFER::AddConst(uint8_t type, const void* value) {
  constants.push_back(MakePool(type, value));
  return int(constants.size() - 1);
}

int CodeBUFFER::AddData(uint8_t type, const void* value) {
  data.push_back(MakePool(type, value));
  return int(data.size() - 1);
}

int CodeBUFFER::AddTypeDef(const StructDEFINE& def) {
  // On 0 the definition still belongs to the caller; otherwise the table holds its name and item
  // list, which the caller must not free.
  if (types.size() >= size_t(kMaxTypeDefs)) return 0;
  types.push_back(def);
  return 1;
}

const uint8_t* CodeBUFFER::FindCode(const uint8_t* start, uint8_t token, bool inLine) const {
  for (const uint8_t* r = start;; r += r[0]) {
    // The match comes before the end test, so TK_ENDCODE and TK_ENDLINE can themselves be searched
    // for. The start must be a record boundary and the code must finish with TK_ENDCODE, as
    // nothing else bounds the walk.
    if (r[1] == token) return r;
    if (r[1] == TK_ENDCODE || (inLine && r[1] == TK_ENDLINE)) return nullptr;
  }
}

/*
 * Turns the text of a BASIC script into a CodeBUFFER of length-prefixed records in two passes.
 * Pass1 reads one token at a time at pos_, fills the constant, data and variable tables, and
 * writes jumps whose targets are still unknown; Pass2 then walks the finished records and fills in
 * the branch, loop and label operands. DoScan runs both in that order and hands the image out only
 * when both succeed. The scan methods share pos_, prevToken_ (is this the start of a statement?),
 * typeContext_ (which TYPE does a "." refer to?) and function_ with params_ (which body is being
 * read?). Names and types are looked up in the host, the title-wide context and the image being
 * built.
 */
#include "script/basic/scanner.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/basic/codepage.h"
#include "script/basic/globalcontext.h"
#include "script/basic/systemcontext.h"
#include "script/basic/values.h"

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A trail byte can equal an ASCII letter or sign, 0x5C being the backslash, so a double-byte
// character has to be consumed as a pair or its second half would scan as a token of its own.
bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }
bool IsWordStart(char c) { return IsLetter(c) || c == '_' || IsScriptLeadByte(uint8_t(c)); }

// The TYPE context a reference of `type` leaves: the type when it is a TYPE, else none.
uint16_t TypeContextOf(uint16_t type) { return IsStructType(type) ? type : 0; }

// Clearing the vector alone would leak the names; clearing it after the frees means a second call
// finds nothing left to free.
void FreeParams(std::vector<ParamDEF>& params) {
  for (ParamDEF& p : params) std::free(p.name);
  params.clear();
}

// Parameter definitions being read; their names are freed unless they are handed on.
struct ParamLIST {
  std::vector<ParamDEF> items;
  ParamLIST() = default;
  // A copy would hold the same name pointers and free them a second time.
  ParamLIST(const ParamLIST&) = delete;
  ~ParamLIST() { FreeParams(items); }
};

// Frees a TYPE being built unless it is handed on.
struct StructGUARD {
  // Null once the TYPE has been handed on; the destructor then leaves it alone.
  StructDEFINE* def;
  ~StructGUARD() {
    if (def) FreeStructDefine(*def);
  }
};

}  // namespace

ScriptSCANNER::~ScriptSCANNER() { FreeParamDef(); }

// Every record written here becomes prevToken_, which later decides whether a number is a label,
// whether a declaration is allowed and whether a name is a component.
void ScriptSCANNER::Emit(uint8_t token) {
  image_->AddCommCode(token);
  prevToken_ = token;
}

void ScriptSCANNER::EmitIndex(uint8_t token, int32_t operand) {
  image_->AddIndexCode(token, operand);
  // A LINE record does not count as a token: after a line break prevToken_ stays TK_ENDLINE, so
  // the first word of the new line is still at the start of a statement.
  if (token != TK_LINE) prevToken_ = token;
}

// Sets image to null first and fills it only on SS_OK, when the scanner also gives up its own
// pointer, so the caller then holds the buffer. The state of an earlier scan is reset here, which
// lets one scanner be used repeatedly.
int ScriptSCANNER::DoScan(const char* source, SystemCONTEXT* host, int mode, GlobalCONTEXT* context,
                          CodeBUFFER*& image) {
  image = nullptr;
  mode_ = mode;
  host_ = host;
  context_ = context;
  line_ = 1;
  labels_.clear();
  parens_.Clear();
  FreeParamDef();
  function_ = nullptr;
  // Makes the very first token count as the start of a statement, as if a line had just ended.
  prevToken_ = TK_ENDLINE;
  typeContext_ = 0;
  // Later code uses context_ unchecked for PUBLIC declarations, relying on this test.
  if (mode == PGT_GLOBAL_DEF && !context) return SS_SYNTAX;
  if (!source) source = "";
  pos_ = source;
  image_ = new CodeBUFFER();
  GlobalCONTEXT::Mark mark;
  if (context_ && mode == PGT_GLOBAL_DEF) mark = context_->Snapshot();

  // The image always begins with a LINE record. Pass2 starts with line offset 0 and ScanLabel
  // steps back over the latest LINE record, so both need one to be there from the first line on.
  EmitIndex(TK_LINE, 1);
  int status = Pass1();
  if (status == SS_OK) status = Pass2();

  labels_.clear();
  parens_.Clear();
  FreeParamDef();
  // function_ can point at a declaration held by the image or the context, so it is dropped before
  // either is deleted or rolled back.
  function_ = nullptr;
  if (status != SS_OK) {
    delete image_;
    // PUBLIC declarations of a failed title-wide scan would refer to code that no longer exists.
    if (context_ && mode == PGT_GLOBAL_DEF) context_->Rollback(mark);
  } else {
    image = image_;
  }
  image_ = nullptr;
  return status;
}

// ---------------------------------------------------------------------------------------------
// Characters and words

void ScriptSCANNER::SkipBlanks() {
  while (*pos_ == ' ' || *pos_ == '\t') ++pos_;
}

// An apostrophe starts a comment and therefore ends the statement too. Nothing is consumed, so the
// main loop still sees the line break.
bool ScriptSCANNER::AtLineEnd() const {
  return *pos_ == 0 || *pos_ == '\r' || *pos_ == '\n' || *pos_ == '\'';
}

// Only letters and underscores belong to the run, not digits: GOTO100 is looked up as GOTO, and
// 100 stays behind to be read as a number. runLength is set even when no keyword matches.
int ScriptSCANNER::KeywordAt(const char* p, size_t* runLength) const {
  size_t n = 0;
  while (IsLetter(p[n]) || p[n] == '_') ++n;
  *runLength = n;
  return n ? LookupKeyword(p, n) : -1;
}

// Consumes the keyword only on a match. On a mismatch just the blanks are gone, so callers can try
// several keywords one after another at the same place.
bool ScriptSCANNER::PeekKeyword(int id) {
  SkipBlanks();
  size_t n;
  if (KeywordAt(pos_, &n) != id) return false;
  pos_ += n;
  return true;
}

// Reads an identifier run (letters, double-byte characters, underscores, digits after the
// first); false when none starts here.
bool ScriptSCANNER::ReadWord(Word* w) {
  const char* p = pos_;
  if (!IsWordStart(*p)) return false;
  size_t kept = 0;
  w->start = p;
  while (true) {
    char c = *p;
    if (IsLetter(c) || c == '_' || IsDigit(c)) {
      // Bytes beyond kMaxNameBytes are read but not stored, so names that differ only after that
      // length are the same name.
      if (kept < kMaxNameBytes) w->name[kept++] = c;
      ++p;
    } else if (IsScriptLeadByte(uint8_t(c)) && IsTrailByte(uint8_t(p[1]))) {
      if (kept < kMaxNameBytes) w->name[kept++] = c;
      if (kept < kMaxNameBytes) w->name[kept++] = p[1];
      p += 2;
    } else {
      break;
    }
  }
  if (p == pos_) return false;  // a lead byte without a trail byte
  w->name[kept] = 0;
  w->length = size_t(p - pos_);
  pos_ = p;
  return true;
}

// The suffix is not part of the name: x and x$ are looked up as the same name, and the suffix
// matters only where something is declared or given a type.
char ScriptSCANNER::ReadSuffix() {
  char c = *pos_;
  if (c == '#' || c == '$' || c == '%') {
    ++pos_;
    return c;
  }
  return 0;
}

// No suffix (0) and # both give DOUBLE.
static uint16_t SuffixType(char suffix) {
  switch (suffix) {
    case '$': return TYPE_STRING;
    case '%': return TYPE_INTEGER;
    default: return TYPE_DOUBLE;
  }
}

// Expects a digit at pos_. notWhole means "does not fit an int32 as a whole number" and not just
// "has a fraction": 3000000000 sets it, while 3.0 and 1e3 do not and end up as integers.
int ScriptSCANNER::ScanNumber(double* value, bool* notWhole) {
  const char* p = pos_;
  // May wrap on a very long run of digits, but the value is used only for runs of at most 15
  // digits, far below the limit of 64 bits.
  uint64_t whole = 0;
  while (IsDigit(*p)) whole = whole * 10 + uint64_t(*p++ - '0');
  // Up to 15 digits alone are exact in a double: what strtod would give.
  if (*p != '.' && *p != 'e' && *p != 'E' && p - pos_ <= 15) {
    pos_ = p;
    *value = double(whole);
    *notWhole = whole > 2147483647u;
    return SS_OK;
  }
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    // The exponent is taken only if digits follow, so in 10ELSE the number is 10 and the E stays
    // as the first letter of ELSE.
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  // The copy limits strtod to exactly the characters accepted above, whatever follows them in the
  // source.
  std::string text(pos_, size_t(p - pos_));
  pos_ = p;
  double v = std::strtod(text.c_str(), nullptr);
  // A number such as 1e400 overflows to infinity and is refused rather than stored.
  if (std::isinf(v)) return SS_TOO_LARGE;
  *value = v;
  *notWhole = !(v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0);
  return SS_OK;
}

// Expects the opening quote at pos_. The result points into the source and is not zero-terminated,
// so callers copy it by length. There is no escape: the next quote ends the string. On an unclosed
// string pos_ does not move.
int ScriptSCANNER::ScanString(const char** start, size_t* length) {
  const char* p = pos_ + 1;
  const char* s = p;
  while (*p && *p != '"' && *p != '\r' && *p != '\n') ++p;
  if (*p != '"') return SS_OPEN_STRING;
  *start = s;
  *length = size_t(p - s);
  pos_ = p + 1;
  return SS_OK;
}

// ---------------------------------------------------------------------------------------------
// Pass 1: characters to records. Each step reads one token at pos_ and emits its records.

int ScriptSCANNER::Pass1() {
  for (;;) {
    const char c = *pos_;
    // Declarations and labels leave the previous token alone: the statement after them is
    // still at the start.
    const bool atStart = prevToken_ == TK_ENDLINE;
    switch (c) {
      case 0: return ScanSourceEnd();
      case ' ':
      case '\t': ++pos_; continue;
      case '\'': SkipToLineEnd(); continue;
      case '\r':
      case '\n': ScanLineBreak(); continue;
      case '"': SS_TRY(ScanStringConstant()); continue;
      case '(': OpenParen(); continue;
      case ')': SS_TRY(CloseParen()); continue;
      default: break;
    }
    // Operators are tried before digits and names; 0 means that nothing was consumed and the
    // character is still to be classified.
    if (uint8_t op = ScanOperator()) {
      Emit(op);
      continue;
    }
    if (IsDigit(c)) {
      SS_TRY(ScanNumberOrLabel(atStart));
      continue;
    }
    if (!IsWordStart(c)) return SS_BAD_CHAR;
    size_t run;
    // Keywords are tried before names, and since the run stops at a digit, a keyword directly
    // followed by digits is still taken as the keyword. A double-byte character never begins one.
    int keyword = IsScriptLeadByte(uint8_t(c)) ? -1 : KeywordAt(pos_, &run);
    if (keyword >= 0) {
      pos_ += run;
      SS_TRY(ScanKeyword(keyword, atStart));
      continue;
    }
    SS_TRY(ScanName());
  }
}

int ScriptSCANNER::ScanSourceEnd() {
  // Gives the last line an ENDLINE when the source does not end in a line break, because Pass2
  // searches for that record behind THEN, NEXT and LOOP.
  if (prevToken_ != TK_ENDLINE) Emit(TK_ENDLINE);
  Emit(TK_ENDCODE);
  return function_ ? SS_OPEN_FUNCTION : SS_OK;
}

void ScriptSCANNER::SkipToLineEnd() {
  while (*pos_ && *pos_ != '\r' && *pos_ != '\n') ++pos_;
}

// CR, LF or CR LF: the line ends, and unless the source ends here the next one starts.
void ScriptSCANNER::ScanLineBreak() {
  const char c = *pos_++;
  // CR LF counts as one break; taken as two, each line would advance line_ twice.
  if (c == '\r' && *pos_ == '\n') ++pos_;
  Emit(TK_ENDLINE);
  ++line_;
  if (*pos_) EmitIndex(TK_LINE, line_);
}

int ScriptSCANNER::ScanStringConstant() {
  const char* s;
  size_t n;
  SS_TRY(ScanString(&s, &n));
  // The slice has no terminating zero of its own, and the pool is given a C string.
  std::string text(s, n);
  EmitIndex(TK_CONSTANT, image_->AddConst(TYPE_STRING, text.c_str()));
  return SS_OK;
}

// Parentheses keep the TYPE context of what stands before them: a(i).x names a component of
// a's TYPE whatever the subscript referred to.
void ScriptSCANNER::OpenParen() {
  parens_.Push(typeContext_);
  ++pos_;
  Emit(TK_LPAREN);
}

int ScriptSCANNER::CloseParen() {
  int32_t saved;
  // The stack of saved contexts doubles as the bracket check: with nothing to pop, this ")" has no
  // partner.
  if (!parens_.Pop(&saved)) return SS_CLOSE_PAREN;
  typeContext_ = uint16_t(saved);
  ++pos_;
  Emit(TK_RPAREN);
  return SS_OK;
}

// The operator or punctuation at pos_, consumed; 0 (nothing consumed) when there is none.
uint8_t ScriptSCANNER::ScanOperator() {
  // Pass1 has already returned on the terminating zero, so the byte after pos_ is at worst that
  // zero.
  const char next = pos_[1];
  uint8_t op;
  size_t length = 1;
  switch (*pos_) {
    case '*': op = TK_MUL; break;
    case '+': op = TK_ADD; break;
    case '-': op = TK_SUB_OP; break;
    case '/': op = TK_DIV; break;
    case '\\': op = TK_IDIV; break;
    case '^': op = TK_POW; break;
    case '=': op = TK_EQ; break;
    case ',': op = TK_COMMA; break;
    case ';': op = TK_SEMICOLON; break;
    case '.': op = TK_DOT; break;
    case '>':
      op = next == '=' ? TK_GE : TK_GT;
      length = next == '=' ? 2 : 1;
      break;
    // Two-character operators need their characters adjacent and in this order: <= is one token,
    // while =< gives TK_EQ and then TK_LT.
    case '<':
      op = next == '=' ? TK_LE : next == '>' ? TK_NE : TK_LT;
      length = next == '=' || next == '>' ? 2 : 1;
      break;
    default: return 0;
  }
  pos_ += length;
  return op;
}

// A number is a label at the start of a statement (but never in a condition), else a constant.
int ScriptSCANNER::ScanNumberOrLabel(bool atStart) {
  double v;
  bool notWhole;
  SS_TRY(ScanNumber(&v, &notWhole));
  // In a condition a leading number is part of the expression, as in 1 = x, so there it stays a
  // constant.
  if (atStart && mode_ != PGT_CONDITION) return ScanLabel(v, notWhole);
  EmitIndex(TK_CONSTANT, AddNumber(&CodeBUFFER::AddConst, v, notWhole));
  return SS_OK;
}

// A label names its line for GOTO and GOSUB, or the DATA that follows it for RESTORE.
int ScriptSCANNER::ScanLabel(double v, bool notWhole) {
  if (notWhole) return SS_SYNTAX;
  int32_t number = int32_t(v);
  // Code labels and DATA labels share one set of numbers, so the same number cannot be used once
  // for each.
  if (LookupLabTable(number) >= 0) return SS_LABEL_TWICE;
  // Looks ahead only to learn what kind of label this is; pos_ is put back so that the main loop
  // scans DATA itself.
  const char* save = pos_;
  SkipBlanks();
  size_t n;
  bool isData = KeywordAt(pos_, &n) == TK_DATA;
  pos_ = save;
  // A DATA label stores the index its first item is about to get. A code label stores the offset
  // of its line's LINE record: a label stands where no token has been emitted on the line yet, so
  // that record is the last one in the code, one index record back from the end.
  if (isData)
    AddLabel(number, int32_t(image_->data.size()), LABEL_DATA);
  else
    AddLabel(number, int32_t(image_->code.size()) - kIndexRecordBytes, LABEL_CODE);  // the line's LINE record
  return SS_OK;
}

// Whole numbers in the int32 range are INTEGER pool records, others DOUBLE; the index of the
// record `add` made.
int ScriptSCANNER::AddNumber(int (CodeBUFFER::*add)(uint8_t, const void*), double v, bool notWhole) {
  if (notWhole) return (image_->*add)(TYPE_DOUBLE, &v);
  int32_t i = int32_t(v);
  return (image_->*add)(TYPE_INTEGER, &i);
}

int ScriptSCANNER::ScanKeyword(int keyword, bool atStart) {
  switch (keyword) {
    // ELSE IF on one line becomes the single token ELSEIF, so the IF does not open a block that
    // would need an END IF of its own.
    case TK_ELSE: Emit(PeekKeyword(TK_IF) ? TK_ELSEIF : TK_ELSE); return SS_OK;
    case TK_END: return ScanEndKeyword();
    case TK_EXIT:
      // EXIT FOR and EXIT DO: the FOR or DO that follows is scanned as a keyword of its own.
      Emit(TK_EXIT);
      // FUNCTION has to be consumed here; left to the main loop it would be taken for the start of
      // a new function.
      if (PeekKeyword(TK_FUNCTION)) Emit(TK_FUNCTION);
      return SS_OK;
    case TK_GOTO:
    case TK_GOSUB:
    case TK_RESTORE: return ScanJump(uint8_t(keyword));
    case TK_DIM: return atStart ? ScanDIM(false) : SS_DIM_START;
    // In a title-wide scan a TYPE is public even without the word PUBLIC.
    case TK_TYPE: return atStart ? ScanTYPE(mode_ == PGT_GLOBAL_DEF) : SS_DECL_START;
    case TK_DECLARE: return atStart ? ScanDeclare(false) : SS_DECL_START;
    case TK_PUBLIC: return ScanPublic(atStart);
    case TK_FUNCTION: return ScanFunction(false);
    case TK_TREAT: return ScanTreat();
    case TK_DATA: return ScanDATA();
    case TK_REM: SkipToLineEnd(); return SS_OK;
    default: Emit(uint8_t(keyword)); return SS_OK;
  }
}

// END IF becomes one record, END FUNCTION becomes two (END, FUNCTION), and a plain END stands
// alone.
int ScriptSCANNER::ScanEndKeyword() {
  if (PeekKeyword(TK_IF)) {
    Emit(TK_ENDIF);
    return SS_OK;
  }
  Emit(TK_END);
  if (!PeekKeyword(TK_FUNCTION)) return SS_OK;
  Emit(TK_FUNCTION);
  // Must come after both records are emitted, because ScanFuncEnd takes the current code size as
  // the end of the function.
  return ScanFuncEnd();
}

// GOTO, GOSUB and RESTORE take a label number when one follows.
int ScriptSCANNER::ScanJump(uint8_t token) {
  Emit(token);
  SkipBlanks();
  if (!IsDigit(*pos_)) return SS_OK;
  double v;
  bool notWhole;
  SS_TRY(ScanNumber(&v, &notWhole));
  if (notWhole) return SS_SYNTAX;
  // The operand is the label number for now. The label may stand further down, so only Pass2 can
  // replace it with the target.
  EmitIndex(TK_LABEL, int32_t(v));
  return SS_OK;
}

// After PUBLIC anything but FUNCTION, DECLARE and TYPE is read as variable declarations, so
// that PUBLIC DIM x declares nothing but finds the keyword DIM as a name.
int ScriptSCANNER::ScanPublic(bool atStart) {
  // Only title-wide scans get past this line, and DoScan has refused those without a context, so
  // the public paths need no null check.
  if (mode_ != PGT_GLOBAL_DEF) return SS_PUBLIC;
  if (PeekKeyword(TK_FUNCTION)) return ScanFunction(true);
  if (PeekKeyword(TK_DECLARE)) return atStart ? ScanDeclare(true) : SS_DECL_START;
  if (PeekKeyword(TK_TYPE)) return atStart ? ScanTYPE(true) : SS_DECL_START;
  return ScanDIM(true);
}

// A name that is not a keyword, resolved in a fixed order, first match wins: host constant,
// the result of the FUNCTION being scanned, functions, then a component after ".", else a
// variable.
int ScriptSCANNER::ScanName() {
  Word w;
  if (!ReadWord(&w)) return SS_BAD_CHAR;
  const char* name = w.name;
  // The order matters and only the first match emits anything. Because the result variable
  // precedes functions, a function's own name inside its body means its result and not a call.
  if (EmitHostConstant(name) || EmitResultVar(name) || EmitFunction(name)) return SS_OK;
  if (prevToken_ == TK_DOT) return ScanComponent(name);
  uint16_t type = EmitVariable(name);
  // The suffix is read only after EmitVariable, because a variable declared on first use takes its
  // type from the suffix still standing at pos_.
  ReadSuffix();
  typeContext_ = TypeContextOf(type);
  return SS_OK;
}

bool ScriptSCANNER::EmitHostConstant(const char* name) {
  if (!host_ || !host_->IsConstant(name)) return false;
  PoolRECORD r;
  host_->GetConstant(name, &r);
  // Each use of a host constant appends its own pool record, whose index is therefore the last
  // one.
  image_->constants.push_back(r);
  EmitIndex(TK_CONSTANT, int32_t(image_->constants.size() - 1));
  return true;
}

bool ScriptSCANNER::EmitResultVar(const char* name) {
  if (!LookupReturn(name)) return false;
  ReadSuffix();
  Emit(TK_RESULTVAR);
  typeContext_ = TypeContextOf(function_->returnType);
  return true;
}

bool ScriptSCANNER::EmitFunction(const char* name) {
  int index;
  // Host functions win over title-wide ones, and those over functions of the script itself.
  if (host_ && (index = host_->LookupFunction(name)) >= 0) {
    EmitIndex(TK_BUILTIN, index);
  } else if (context_ && (index = context_->LookupFunction(name)) >= 0) {
    EmitIndex(TK_GLOBALFUNC, index);
  } else if ((index = image_->LookupFunction(name)) >= 0) {
    EmitIndex(TK_SCRIPTFUNC, index);
  } else {
    return false;
  }
  return true;
}

int ScriptSCANNER::ScanComponent(const char* name) {
  // The name before the "." left no TYPE behind, so there is nothing to look the component up in.
  if (!typeContext_) return SS_DOT;
  int index = LookupComponent(name, typeContext_);
  if (index < 0) return SS_COMPONENT;
  const ItemNODE* item = GetItemNode(index, typeContext_);
  EmitIndex(TK_COMPONENT, index);
  // Moves the context on to the component's own type. In a.b.c the name b is looked up in the TYPE
  // of a, then c in the TYPE of b; a component of a plain type sets 0, and a further "." fails.
  typeContext_ = item ? TypeContextOf(item->type) : 0;
  return SS_OK;
}

// Emits the reference of a variable and gives its type (for a parameter, the type TREAT gave
// it): PUBLIC, parameter, script-level, local, else declared here.
uint16_t ScriptSCANNER::EmitVariable(const char* name) {
  int index;
  if (context_ && (index = context_->LookupVaribal(name)) >= 0) {
    EmitIndex(TK_GLOBALVAR, index);
    return context_->vars[size_t(index)]->var.type;
  }
  if ((index = LookupParam(name)) >= 0) {
    EmitIndex(TK_PARAMVAR, index);
    const ParamDEF& p = params_[size_t(index)];
    // A parameter declared AS ANY has no type of its own, so the one from the latest TREAT in the
    // source applies.
    return p.type == TYPE_ANY ? p.treatType : p.type;
  }
  if ((index = image_->LookupVarDefine(name)) >= 0) {
    EmitIndex(TK_SCRIPTVAR, index);
    return image_->vars[size_t(index)].type;
  }
  if ((index = LookupLocal(name)) >= 0) {
    EmitIndex(TK_LOCALVAR, index);
    return function_->locals[size_t(index)].type;
  }
  return DeclareOnFirstUse(name);
}

// A name used before any declaration: a local inside a FUNCTION body, else a script-level
// variable, typed by the suffix after it (which the caller reads).
uint16_t ScriptSCANNER::DeclareOnFirstUse(const char* name) {
  uint16_t type = SuffixType(*pos_);
  // Only declarations already scanned count: a name first used inside a function becomes a local,
  // even if the script declares the same name further down.
  if (function_) {
    VarDEFINE def;
    def.name = DupName(name, std::strlen(name));
    def.type = type;
    function_->locals.push_back(def);
    EmitIndex(TK_LOCALVAR, int32_t(function_->locals.size() - 1));
  } else {
    EmitIndex(TK_SCRIPTVAR, image_->AddVarDefine(name, type, 0, nullptr, 0));
  }
  return type;
}

// ---------------------------------------------------------------------------------------------
// Declarations

int ScriptSCANNER::ScanDims(int32_t* count, int32_t* dims, bool allowEmpty) {
  // At "(".
  ++pos_;
  SkipBlanks();
  *count = 0;
  // Empty parentheses give a count of -1, distinct from the 0 a caller starts with when there are
  // no parentheses at all. DIM accepts them, TYPE components do not.
  if (*pos_ == ')') {
    if (!allowEmpty) return SS_SYNTAX;
    ++pos_;
    *count = -1;
    return SS_OK;
  }
  for (;;) {
    SkipBlanks();
    if (!IsDigit(*pos_)) return SS_SYNTAX;
    double v;
    bool notWhole;
    SS_TRY(ScanNumber(&v, &notWhole));
    if (notWhole || v <= 0) return SS_SYNTAX;
    // Tested before the store, since dims has room for just kMaxDimensions entries. For (3, 4) the
    // result is count 2 with 3 and 4.
    if (*count == kMaxDimensions) return SS_DIMENSIONS;
    dims[(*count)++] = int32_t(v);
    SkipBlanks();
    if (*pos_ == ',') {
      ++pos_;
      continue;
    }
    if (*pos_ == ')') {
      ++pos_;
      return SS_OK;
    }
    return SS_SYNTAX;
  }
}

// Reads what follows AS. forComponent only changes which error a missing type name gives; length
// stays 0 except for STRING * n.
int ScriptSCANNER::ScanTypeSpec(uint16_t* type, int32_t* length, bool allowAny, bool forComponent) {
  SkipBlanks();
  Word w;
  if (!ReadWord(&w)) return forComponent ? SS_SYNTAX : SS_NO_TYPE_NAME;
  int t = LookupStruct(w.name);
  if (t < 0) return SS_UNKNOWN_TYPE;
  *length = 0;
  if (t == TYPE_ANY) {
    if (!allowAny) return SS_AS_ANY;
  } else if (t == TYPE_STRING) {
    SkipBlanks();
    if (*pos_ == '*') {
      ++pos_;
      SkipBlanks();
      if (!IsDigit(*pos_)) return SS_FIXED_LENGTH;
      double v;
      bool notWhole;
      SS_TRY(ScanNumber(&v, &notWhole));
      // The length must be a whole number from 1 to kMaxStringBytes; AS STRING * 20 gives
      // TYPE_FIXSTRING with length 20.
      if (notWhole || v <= 0 || v > double(kMaxStringBytes)) return SS_FIXED_LENGTH;
      t = TYPE_FIXSTRING;
      *length = int32_t(v);
    }
  }
  *type = uint16_t(t);
  return SS_OK;
}

// Charges a variable to the image's total as well as testing it. ScanDIM calls this for public and
// local variables too, so they count towards the same limit; nothing is charged when a test fails.
int ScriptSCANNER::CheckVariableSize(uint16_t type, int32_t length, int32_t count, const int32_t* dims) {
  TypeSCOPE scope{image_, context_};
  int64_t bytes = VariableBytes(scope, type, length, count, dims);
  if (bytes > kMaxVariableBytes) return SS_TOO_LARGE;
  if (image_->varBytes + bytes > kMaxImageBytes) return SS_TOO_LARGE;
  image_->varBytes += bytes;
  return SS_OK;
}

// Reads a comma-separated list in which each variable has its own suffix, dimensions and AS
// clause. Each one is stored before the next is read, so DIM a, a fails at the second name. No
// code is emitted.
int ScriptSCANNER::ScanDIM(bool isPublic) {
  for (;;) {
    SkipBlanks();
    Word w;
    if (!ReadWord(&w)) return SS_SYNTAX;
    SS_TRY(LookupNameUsed(w.name));
    uint16_t type = SuffixType(ReadSuffix());
    int32_t length = 0, count = 0, dims[kMaxDimensions];
    SkipBlanks();
    if (*pos_ == '(') SS_TRY(ScanDims(&count, dims, true));
    SkipBlanks();
    if (PeekKeyword(TK_AS)) {
      // An AS clause replaces the type taken from the suffix.
      SS_TRY(ScanTypeSpec(&type, &length, false, false));
    } else if (!(*pos_ == ',' || AtLineEnd())) {
      return SS_AS;
    }
    SS_TRY(CheckVariableSize(type, length, count, dims));
    if (isPublic) {
      context_->AddVarDefine(w.name, type, count, dims, length);
    } else if (function_) {
      VarDEFINE def;
      def.name = DupName(w.name, std::strlen(w.name));
      def.type = type;
      def.length = length;
      def.dimCount = count;
      // dims lives on the stack and is reused for the next variable, so a local needs its own
      // copy. Counts of 0 and -1 have no dimensions to copy.
      if (count > 0) {
        def.dims = new int32_t[size_t(count)];
        std::memcpy(def.dims, dims, sizeof(int32_t) * size_t(count));
      }
      function_->locals.push_back(def);
    } else {
      image_->AddVarDefine(w.name, type, count, dims, length);
    }
    SkipBlanks();
    if (*pos_ == ',') {
      ++pos_;
      continue;
    }
    if (AtLineEnd()) return SS_OK;
    return SS_SYNTAX;
  }
}

// Takes over def in either case: it is stored, or freed here when no table accepts it.
int ScriptSCANNER::AddStructDefine(StructDEFINE& def, bool isPublic) {
  int ok = isPublic && context_ ? context_->AddTypeDef(def) : image_->AddTypeDef(def);
  if (!ok) {
    FreeStructDefine(def);
    return SS_TYPE_FULL;
  }
  return SS_OK;
}

int ScriptSCANNER::ScanTYPE(bool isPublic) {
  SkipBlanks();
  Word w;
  if (!ReadWord(&w)) return SS_SYNTAX;
  if (ReadSuffix()) return SS_TYPE_SUFFIX;
  SS_TRY(LookupNameUsed(w.name));
  SkipBlanks();
  if (!AtLineEnd()) return SS_SYNTAX;

  StructDEFINE def;
  def.name = DupName(w.name, std::strlen(w.name));
  StructGUARD guard{&def};
  SS_TRY(ScanTypeItems(def));
  // AddStructDefine frees def itself on failure, so the guard has to let go first or the
  // components would be freed twice.
  guard.def = nullptr;
  return AddStructDefine(def, isPublic);
}

// The component lines of a TYPE, one to a line, up to END TYPE. They emit no code.
int ScriptSCANNER::ScanTypeItems(StructDEFINE& def) {
  // Points at the link the next component goes into, first def.first and then each node's next, so
  // the list keeps source order without a special case for the first one.
  ItemNODE** tail = &def.first;
  TypeSCOPE scope{image_, context_};
  for (;;) {
    // Also passes over a comment behind the TYPE header or behind the previous component.
    SkipToLineEnd();
    if (!*pos_) return SS_SYNTAX;
    if (*pos_ == '\r' && pos_[1] == '\n') ++pos_;
    ++pos_;
    // These line breaks do not go through ScanLineBreak, so the lines have to be counted here or
    // later LINE records would carry wrong numbers.
    ++line_;
    SkipBlanks();
    if (AtLineEnd()) continue;
    Word item;
    if (!ReadWord(&item)) return SS_SYNTAX;
    int keyword = LookupKeyword(item.name, std::strlen(item.name));
    if (keyword == TK_END) {
      // END is accepted only as part of END TYPE; otherwise it is refused as a keyword used for a
      // name.
      if (!PeekKeyword(TK_TYPE)) return SS_KEYWORD_NAME;
      SkipBlanks();
      return AtLineEnd() ? SS_OK : SS_SYNTAX;
    }
    if (keyword >= 0) return SS_KEYWORD_NAME;
    SS_TRY(ScanTypeItem(item, scope, def, tail));
  }
}

int ScriptSCANNER::ScanTypeItem(const Word& item, const TypeSCOPE& scope, StructDEFINE& def, ItemNODE**& tail) {
  // Components repeat only with the same spelling: unlike every other name they are compared
  // case-sensitively here (deliberate; references to them are still found case-insensitively).
  for (const ItemNODE* n = def.first; n; n = n->next)
    if (std::strcmp(n->name, item.name) == 0) return SS_NAME_USED;
  uint16_t type = SuffixType(ReadSuffix());
  int32_t length = 0, count = 0, dims[kMaxDimensions];
  SkipBlanks();
  if (*pos_ == '(') SS_TRY(ScanDims(&count, dims, false));
  SkipBlanks();
  if (PeekKeyword(TK_AS)) {
    SS_TRY(ScanTypeSpec(&type, &length, false, true));
    SkipBlanks();
  }
  if (!AtLineEnd()) return SS_AS;
  int64_t bytes = VariableBytes(scope, type, length, count, dims);
  const StructDEFINE* inner = scope.Get(type);
  // A TYPE is at least one level deeper than the deepest TYPE among its components: with an inner
  // depth of 2 it becomes 3 or more.
  if (inner && inner->depth + 1 > def.depth) def.depth = inner->depth + 1;
  if (def.depth > kMaxStructDepth) return SS_TYPE_FULL;
  // The component is tested alone first and then together with the bytes before it, so the sum
  // adds two amounts that are both within the limit.
  if (bytes > kMaxVariableBytes || def.valueBytes + bytes > kMaxVariableBytes) return SS_TOO_LARGE;
  def.valueBytes += bytes;
  // Allocated only after all checks have passed, so an error above has no node to free; components
  // linked earlier are freed by the guard in ScanTYPE.
  auto* node = new ItemNODE();
  node->name = DupName(item.name, std::strlen(item.name));
  node->type = type;
  node->length = length;
  node->dimCount = count;
  if (count > 0) {
    node->dims = new int32_t[size_t(count)];
    std::memcpy(node->dims, dims, sizeof(int32_t) * size_t(count));
  }
  *tail = node;
  tail = &node->next;
  ++def.count;
  return SS_OK;
}

int ScriptSCANNER::ScanParams(std::vector<ParamDEF>* params) {
  // At "(".
  ++pos_;
  SkipBlanks();
  if (*pos_ == ')') {
    ++pos_;
    return SS_OK;
  }
  for (;;) {
    SkipBlanks();
    // Remembers whether BYVAL or BYREF was written. Without either a parameter goes by value, but
    // a TYPE or fixed-length string must say which, as tested below.
    bool explicitPass = false;
    uint8_t byRef = 0;
    if (PeekKeyword(TK_BYVAL)) {
      explicitPass = true;
    } else if (PeekKeyword(TK_BYREF)) {
      explicitPass = true;
      byRef = 1;
    }
    SkipBlanks();
    Word w;
    if (!ReadWord(&w)) return SS_SYNTAX;
    if (LookupKeyword(w.name, std::strlen(w.name)) >= 0) return SS_KEYWORD_NAME;
    uint16_t type = SuffixType(ReadSuffix());
    int32_t length = 0;
    SkipBlanks();
    if (PeekKeyword(TK_AS)) SS_TRY(ScanTypeSpec(&type, &length, true, false));
    if (!explicitPass && (IsStructType(type) || type == TYPE_FIXSTRING)) return SS_PARAM_BYREF;
    ParamDEF p;
    // The copied name belongs to the list from the push on; after an error on a later parameter
    // the caller's ParamLIST frees it.
    p.name = DupName(w.name, std::strlen(w.name));
    p.byRef = byRef;
    p.type = type;
    p.length = length;
    params->push_back(p);
    SkipBlanks();
    if (*pos_ == ',') {
      ++pos_;
      continue;
    }
    if (*pos_ == ')') {
      ++pos_;
      return SS_OK;
    }
    return SS_SYNTAX;
  }
}

int ScriptSCANNER::ScanReturnType(uint16_t* type, int32_t* length) {
  *type = TYPE_INTEGER;
  *length = 0;
  SkipBlanks();
  // The result is INTEGER unless AS says otherwise; a suffix on the function name is read but has
  // no effect. ANY is let through here because DECLARE may use it, and ScanFunction refuses it
  // afterwards.
  if (PeekKeyword(TK_AS)) SS_TRY(ScanTypeSpec(type, length, true, false));
  return SS_OK;
}

// Keeps only what a call needs to know: passing mode, type and length of each parameter. The names
// are not copied; for a FUNCTION they go on in params_ while its body is scanned.
ExFuncDECLARE* ScriptSCANNER::MakeDeclare(const Word& name, const std::vector<ParamDEF>& params, uint16_t type,
                                          int32_t length) {
  auto* d = new ExFuncDECLARE();
  d->name = DupName(name.name, std::strlen(name.name));
  d->returnType = type;
  d->returnLength = length;
  d->paramCount = int32_t(params.size());
  // One element more than there are parameters, so the arrays are never of length zero.
  auto* byRef = new uint8_t[params.size() + 1];
  auto* types = new uint16_t[params.size() + 1];
  auto* lengths = new int32_t[params.size() + 1];
  for (size_t i = 0; i < params.size(); ++i) {
    byRef[i] = params[i].byRef;
    types[i] = params[i].type;
    lengths[i] = params[i].length;
  }
  d->byRef = byRef;
  d->paramTypes = types;
  d->paramLengths = lengths;
  return d;
}

// The parameter list and return type after a function's name.
int ScriptSCANNER::ScanSignature(std::vector<ParamDEF>* params, uint16_t* type, int32_t* length) {
  SkipBlanks();
  if (*pos_ == '(') SS_TRY(ScanParams(params));
  return ScanReturnType(type, length);
}

// Adds a declaration to the image, or to the title-wide context; the declaration that holds
// the name afterwards (a repeated one is freed), null when it differs from an earlier one.
ExFuncDECLARE* ScriptSCANNER::AddDeclaration(ExFuncDECLARE* decl, bool isPublic) {
  ExFuncDECLARE* got = isPublic ? context_->AddFuncDecl(decl) : image_->AddFuncDecl(decl);
  // After this the passed declaration may be gone, so a caller has to go on with the returned one.
  if (got != decl) delete decl;
  return got;
}

int ScriptSCANNER::ScanFunction(bool isPublic) {
  if (function_) return SS_NESTED_FUNCTION;
  SkipBlanks();
  Word w;
  if (!ReadWord(&w)) return SS_SYNTAX;
  if (LookupKeyword(w.name, std::strlen(w.name)) >= 0) return SS_KEYWORD_NAME;
  ReadSuffix();
  ParamLIST params;
  uint16_t type;
  int32_t length;
  SS_TRY(ScanSignature(&params.items, &type, &length));
  if (type == TYPE_ANY) return SS_AS_ANY;
  SkipBlanks();
  if (!AtLineEnd()) return SS_SYNTAX;
  ExFuncDECLARE* got = AddDeclaration(MakeDeclare(w, params.items, type, length), isPublic);
  if (!got) return SS_DECL_DIFFERS;
  // A bodyOffset of -1 marks a declaration without a body. A FUNCTION repeated with the same
  // signature gets the earlier declaration back and is stopped here.
  if (got->bodyOffset != -1) return SS_SECOND_BODY;
  FreeParamDef();
  // Hands the names over to params_, which was just emptied, so the local list has nothing left to
  // free on return.
  params_.swap(params.items);
  return ScanFuncBegin(got);
}

int ScriptSCANNER::ScanFuncBegin(ExFuncDECLARE* decl) {
  function_ = decl;
  // Kept as an offset and not as a pointer, because the code vector may move while the body is
  // added to it.
  funcBeginOffset_ = int32_t(image_->code.size());
  // Written without Emit so that prevToken_ stays as it was. Its operand is filled in by
  // ScanFuncEnd once the length of the body is known.
  image_->AddCommCode(TK_FUNCBEGIN);
  decl->bodyOffset = int32_t(image_->code.size());
  return SS_OK;
}

int ScriptSCANNER::ScanFuncEnd() {
  if (!function_) return SS_END_FUNCTION;
  // FUNCBEGIN gets the offset just past the END FUNCTION records, the first code that is no longer
  // part of the function.
  SetRecordOperand(&image_->code[size_t(funcBeginOffset_)], int32_t(image_->code.size()));
  function_ = nullptr;
  FreeParamDef();
  return SS_OK;
}

int ScriptSCANNER::ScanDeclare(bool isPublic) {
  if (!PeekKeyword(TK_FUNCTION)) return SS_DECLARE_FUNCTION;
  SkipBlanks();
  Word w;
  if (!ReadWord(&w)) return SS_SYNTAX;
  if (LookupKeyword(w.name, std::strlen(w.name)) >= 0) return SS_KEYWORD_NAME;
  ReadSuffix();
  if (!PeekKeyword(TK_LIB)) return SS_NO_LIB;
  SkipBlanks();
  if (*pos_ != '"') return SS_LIB_NAME;
  const char* lib;
  size_t libLength;
  // An unclosed library name is reported as a missing one, not as an unclosed string.
  if (ScanString(&lib, &libLength) != SS_OK) return SS_LIB_NAME;
  ParamLIST params;
  uint16_t type;
  int32_t length;
  SS_TRY(ScanSignature(&params.items, &type, &length));
  SkipBlanks();
  if (!AtLineEnd()) return SS_SYNTAX;
  ExFuncDECLARE* decl = MakeDeclare(w, params.items, type, length);
  decl->library = DupName(lib, libLength);
  return AddDeclaration(decl, isPublic) ? SS_OK : SS_DECL_DIFFERS;
}

// Gives ANY parameters of the current function a type to be read as. It emits nothing: it changes
// how names further down in the source are scanned, whatever order the code runs in.
int ScriptSCANNER::ScanTreat() {
  if (!function_) return SS_TREAT;
  for (;;) {
    SkipBlanks();
    Word w;
    if (!ReadWord(&w)) return SS_SYNTAX;
    int index = LookupParam(w.name);
    if (index < 0 || params_[size_t(index)].type != TYPE_ANY) return SS_TREAT;
    uint16_t type = SuffixType(ReadSuffix());
    int32_t length = 0;
    SkipBlanks();
    if (PeekKeyword(TK_AS)) SS_TRY(ScanTypeSpec(&type, &length, false, false));
    // The declared type stays TYPE_ANY, so a later TREAT can give the same parameter another type.
    // With neither suffix nor AS it is DOUBLE.
    params_[size_t(index)].treatType = type;
    SkipBlanks();
    if (*pos_ == ',') {
      ++pos_;
      continue;
    }
    if (AtLineEnd()) return SS_OK;
    return SS_SYNTAX;
  }
}

// The items go to the image's data list and no code is emitted. Only unsigned numbers and quoted
// strings are accepted; a sign, a bare word or an empty item gives SS_DATA_ITEM.
int ScriptSCANNER::ScanDATA() {
  for (;;) {
    SkipBlanks();
    if (IsDigit(*pos_)) {
      double v;
      bool notWhole;
      SS_TRY(ScanNumber(&v, &notWhole));
      AddNumber(&CodeBUFFER::AddData, v, notWhole);
    } else if (*pos_ == '"') {
      const char* s;
      size_t n;
      SS_TRY(ScanString(&s, &n));
      std::string text(s, n);
      image_->AddData(TYPE_STRING, text.c_str());
    } else {
      return SS_DATA_ITEM;
    }
    SkipBlanks();
    if (*pos_ == ',') {
      ++pos_;
      continue;
    }
    if (AtLineEnd()) return SS_OK;
    return SS_DATA_ITEM;
  }
}

// ---------------------------------------------------------------------------------------------
// Lookups

int ScriptSCANNER::LookupNameUsed(const char* name) {
  if (LookupKeyword(name, std::strlen(name)) >= 0) return SS_KEYWORD_NAME;
  if (context_ && context_->LookupFunction(name) >= 0) return SS_PUBLIC_FUNC_NAME;
  if (host_ && (host_->LookupFunction(name) >= 0 || host_->IsConstant(name))) return SS_BUILTIN_NAME;
  if (context_ && context_->LookupVaribal(name) >= 0) return SS_PUBLIC_VAR_NAME;
  if (LookupParam(name) >= 0) return SS_PARAM_NAME;
  if (image_->LookupVarDefine(name) >= 0) return SS_NAME_USED;
  if (LookupLocal(name) >= 0) return SS_NAME_USED;
  if (LookupReturn(name)) return SS_NAME_USED;
  if (image_->LookupFunction(name) >= 0) return SS_NAME_USED;
  // Ids below STRUCTBEGIN do not count as taken, so only defined TYPEs block the name.
  if (LookupStruct(name) >= STRUCTBEGIN) return SS_NAME_USED;
  return SS_OK;
}

int ScriptSCANNER::LookupLabTable(int32_t number) const {
  for (size_t i = 0; i < labels_.size(); ++i)
    if (labels_[i].number == number) return int(i);
  return -1;
}

void ScriptSCANNER::AddLabel(int32_t number, int32_t target, int32_t kind) { labels_.push_back({number, target, kind}); }

int ScriptSCANNER::LookupParam(const char* name) const {
  for (size_t i = 0; i < params_.size(); ++i)
    if (ScriptNameEquals(params_[i].name, name)) return int(i);
  return -1;
}

int ScriptSCANNER::LookupLocal(const char* name) const {
  if (!function_) return -1;
  for (size_t i = 0; i < function_->locals.size(); ++i)
    if (ScriptNameEquals(function_->locals[i].name, name)) return int(i);
  return -1;
}

void ScriptSCANNER::FreeParamDef() { FreeParams(params_); }

bool ScriptSCANNER::LookupReturn(const char* name) const { return function_ && ScriptNameEquals(function_->name, name); }

const StructDEFINE* ScriptSCANNER::GetTypeDef(uint16_t type) const { return TypeSCOPE{image_, context_}.Get(type); }

int ScriptSCANNER::LookupStruct(const char* name) const {
  // The image's own types are searched first, so a script TYPE hides a title-wide one of the same
  // name.
  int t = image_->LookupStruct(name);
  if (t >= 0) return t;
  if (context_) return context_->LookupStruct(name);
  return -1;
}

int ScriptSCANNER::LookupComponent(const char* name, uint16_t type) const {
  // The type id itself tells which table it belongs to. Component indexes mean something only
  // within that table, so GetItemNode has to choose in the same way.
  if (IsPublicStructType(type)) return context_ ? context_->LookupComponent(name, type) : -1;
  return image_->LookupComponent(name, type);
}

const ItemNODE* ScriptSCANNER::GetItemNode(int n, uint16_t type) const {
  if (IsPublicStructType(type)) return context_ ? context_->GetItemNode(n, type) : nullptr;
  return image_->GetItemNode(n, type);
}

// ---------------------------------------------------------------------------------------------
// Pass 2: links blocks, branches and labels.

int ScriptSCANNER::Pass2() {
  struct IfENTRY {
    // Record offsets of one open block IF, its latest ELSEIF and its ELSE; -1 where there is none
    // yet.
    int32_t ifOffset, lastElseIf, elseOffset;
  };
  std::vector<IfENTRY> ifs;
  std::vector<int32_t> fors, dos;
  std::vector<uint8_t>& code = image_->code;
  // One flag per code offset, set by branchInLine for an ELSE or ELSEIF of a one-line IF before
  // the main loop reaches it, so that it is not matched against an open block. Pass2 only patches
  // operands and adds no code, so offsets and pointers hold throughout.
  std::vector<bool> oneLine(code.size(), false);
  int32_t lineOffset = 0;
  bool firstOnLine = true;
  auto at = [&](int32_t off) { return &code[size_t(off)]; };
  // The first ELSE or ELSEIF of the line from `from`, as the offset a branch jumps to.
  auto branchInLine = [&](int32_t from) -> int32_t {
    // Byte 0 of a record is its length and byte 1 its token, so adding the length leads to the
    // next record.
    for (int32_t o = from;; o += code[size_t(o)]) {
      uint8_t t = code[size_t(o) + 1];
      if (t == TK_ELSE) {
        oneLine[size_t(o)] = true;
        // An ELSE is jumped past, straight to its statements, but an ELSEIF is jumped to, because
        // its own test still has to run.
        return o + code[size_t(o)];
      }
      if (t == TK_ELSEIF) {
        oneLine[size_t(o)] = true;
        return o;
      }
      if (t == TK_ENDLINE || t == TK_ENDCODE) return -1;
    }
  };

  // Ends only through a return, at an error or at the ENDCODE record that Pass1 puts last.
  for (int32_t off = 0;; off += code[size_t(off)]) {
    uint8_t* r = at(off);
    uint8_t tok = r[1];
    if (tok == TK_LINE) {
      // line_ follows the records, so after an error it holds the line the record came from and
      // not the last line of the source.
      line_ = RecordOperand(r);
      lineOffset = off;
      firstOnLine = true;
      continue;
    }
    // Branches jump to the line of a token that starts its line, else to the token itself.
    int32_t target = firstOnLine ? lineOffset : off;
    firstOnLine = false;
    switch (tok) {
      case TK_GOTO:
      case TK_GOSUB:
      case TK_RESTORE: {
        uint8_t* next = r + r[0];
        // A jump that took no label number has nothing to link.
        if (next[1] != TK_LABEL) break;
        int i = LookupLabTable(RecordOperand(next));
        if (i < 0) return SS_NO_LABEL;
        const LabelENTRY& l = labels_[size_t(i)];
        if (tok == TK_RESTORE && l.kind != LABEL_DATA) return SS_RESTORE_CODE;
        if (tok != TK_RESTORE && l.kind != LABEL_CODE) return SS_GOTO_DATA;
        // Replaces the label number by its target: a data index for RESTORE, a code offset for
        // GOTO and GOSUB.
        SetRecordOperand(next, l.target);
        off += r[0];  // the label record is done
        break;
      }
      case TK_IF: {
        if (ifs.size() >= kMaxIfNesting) return SS_IF_DEEP;
        const uint8_t* then = image_->FindCode(r, TK_THEN, true);
        if (!then) return SS_THEN;
        int32_t after = int32_t(then - code.data()) + then[0];
        // Nothing after THEN on its line means a block IF, finished by later ELSEIF, ELSE and END
        // IF records. Anything else is a one-line IF, which is linked completely right here.
        if (code[size_t(after) + 1] == TK_ENDLINE) {
          ifs.push_back({off, -1, -1});
          break;
        }
        SetSingleLineIf(r);
        const uint8_t* end = image_->FindCode(at(after), TK_ENDLINE, true);
        if (!end) return SS_SYNTAX;
        // In IF a THEN b ELSE c, operand B becomes the offset of the next line and the main
        // operand that of c; without an ELSE the main operand is -1.
        SetRecordOperandB(r, int32_t(end - code.data()) + end[0]);
        SetRecordOperand(r, branchInLine(after));
        break;
      }
      case TK_ELSEIF: {
        if (oneLine[size_t(off)]) {
          // ELSE IF inside a one-line IF: a further one-line test.
          const uint8_t* then = image_->FindCode(r, TK_THEN, true);
          if (!then) return SS_THEN;
          SetRecordOperand(r, branchInLine(int32_t(then - code.data()) + then[0]));
          break;
        }
        if (ifs.empty() || ifs.back().elseOffset != -1) return SS_ELSEIF;
        IfENTRY& e = ifs.back();
        // The previous test of the chain, the last ELSEIF or else the IF itself, jumps here when
        // it fails. For IF, ELSEIF, ELSE the IF leads to the ELSEIF and the ELSEIF to the ELSE.
        SetRecordOperand(at(e.lastElseIf != -1 ? e.lastElseIf : e.ifOffset), target);
        e.lastElseIf = off;
        break;
      }
      case TK_ELSE: {
        // Belongs to a one-line IF, whose test already jumps past it.
        if (oneLine[size_t(off)]) break;
        if (ifs.empty() || ifs.back().elseOffset != -1) return SS_ELSE;
        IfENTRY& e = ifs.back();
        SetRecordOperand(at(e.lastElseIf != -1 ? e.lastElseIf : e.ifOffset), target);
        // Once set, a further ELSE or ELSEIF in the same block is refused, and END IF knows that
        // the last test already has its target.
        e.elseOffset = off;
        break;
      }
      case TK_ENDIF: {
        if (ifs.empty()) return SS_ENDIF;
        IfENTRY& e = ifs.back();
        // Without an ELSE the last test still has no target, so it jumps to the END IF. Operand B
        // of the IF marks the end of the block in either case.
        if (e.elseOffset == -1) SetRecordOperand(at(e.lastElseIf != -1 ? e.lastElseIf : e.ifOffset), target);
        SetRecordOperandB(at(e.ifOffset), target);
        ifs.pop_back();
        break;
      }
      case TK_FOR:
        if (fors.size() >= kMaxForNesting) return SS_FOR_DEEP;
        fors.push_back(off);
        break;
      case TK_NEXT: {
        if (fors.empty()) return SS_NEXT;
        const uint8_t* end = image_->FindCode(r, TK_ENDLINE, true);
        if (!end) return SS_SYNTAX;
        // The FOR gets the offset of the ENDLINE record on the line of its NEXT, the record itself
        // and not the one after it. Loops are paired by nesting alone; a name after NEXT is not
        // compared.
        SetRecordOperand(at(fors.back()), int32_t(end - code.data()));
        fors.pop_back();
        break;
      }
      case TK_DO:
        if (dos.size() >= kMaxDoNesting) return SS_DO_DEEP;
        dos.push_back(off);
        break;
      case TK_LOOP: {
        if (dos.empty()) return SS_LOOP;
        const uint8_t* end = image_->FindCode(r, TK_ENDLINE, true);
        if (!end) return SS_SYNTAX;
        SetRecordOperand(at(dos.back()), int32_t(end - code.data()));
        dos.pop_back();
        break;
      }
      case TK_EXIT: {
        // The token of the record that follows EXIT. It is stepped over below, since a FOR or DO
        // seen by the main loop would be pushed as a new open loop.
        uint8_t next = r[r[0] + 1];
        if (next != TK_FOR && next != TK_DO && next != TK_FUNCTION) return SS_EXIT;
        off += r[0];  // not a loop start
        break;
      }
      case TK_ENDCODE:
        // A block IF still open at the end gives the same status as an END IF without an IF.
        if (!ifs.empty()) return SS_ENDIF;
        return SS_OK;
      default: break;
    }
  }
}

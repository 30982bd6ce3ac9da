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
bool IsTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

}  // namespace

ScriptSCANNER::~ScriptSCANNER() { FreeParamDef(); }

void ScriptSCANNER::Emit(uint8_t token) {
  image_->AddCommCode(token);
  prevToken_ = token;
}

void ScriptSCANNER::EmitIndex(uint8_t token, int32_t operand) {
  image_->AddIndexCode(token, operand);
  if (token != TK_LINE) prevToken_ = token;
}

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
  prevToken_ = TK_ENDLINE;
  typeContext_ = 0;
  if (mode == PGT_GLOBAL_DEF && !context) return SS_SYNTAX;
  if (!source) source = "";
  pos_ = source;
  image_ = new CodeBUFFER();
  GlobalCONTEXT::Mark mark;
  if (context_ && mode == PGT_GLOBAL_DEF) mark = context_->Snapshot();

  EmitIndex(TK_LINE, 1);
  int status = Pass1();
  if (status == SS_OK) status = Pass2();

  labels_.clear();
  parens_.Clear();
  FreeParamDef();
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

bool ScriptSCANNER::AtLineEnd() const {
  return *pos_ == 0 || *pos_ == '\r' || *pos_ == '\n' || *pos_ == '\'';
}

int ScriptSCANNER::KeywordAt(const char* p, size_t* runLength) const {
  size_t n = 0;
  while (IsLetter(p[n]) || p[n] == '_') ++n;
  *runLength = n;
  return n ? LookupKeyword(p, n) : -1;
}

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
  if (!(IsLetter(*p) || *p == '_' || IsScriptLeadByte(uint8_t(*p)))) return false;
  size_t kept = 0;
  w->start = p;
  while (true) {
    char c = *p;
    if (IsLetter(c) || c == '_' || IsDigit(c)) {
      if (kept < 64) w->name[kept++] = c;
      ++p;
    } else if (IsScriptLeadByte(uint8_t(c)) && IsTrailByte(uint8_t(p[1]))) {
      if (kept < 64) w->name[kept++] = c;
      if (kept < 64) w->name[kept++] = p[1];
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

char ScriptSCANNER::ReadSuffix() {
  char c = *pos_;
  if (c == '#' || c == '$' || c == '%') {
    ++pos_;
    return c;
  }
  return 0;
}

static uint16_t SuffixType(char suffix) {
  switch (suffix) {
    case '$': return TYPE_STRING;
    case '%': return TYPE_INTEGER;
    default: return TYPE_DOUBLE;
  }
}

int ScriptSCANNER::ScanNumber(double* value, bool* notWhole) {
  const char* p = pos_;
  while (IsDigit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p;
  }
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  std::string text(pos_, size_t(p - pos_));
  pos_ = p;
  double v = std::strtod(text.c_str(), nullptr);
  if (std::isinf(v)) return SS_TOO_LARGE;
  *value = v;
  *notWhole = !(v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0);
  return SS_OK;
}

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
// Pass 1

int ScriptSCANNER::Pass1() {
  for (;;) {
    char c = *pos_;
    bool atStart = prevToken_ == TK_ENDLINE;
    if (c == 0) {
      if (prevToken_ != TK_ENDLINE) Emit(TK_ENDLINE);
      Emit(TK_ENDCODE);
      if (function_) return SS_OPEN_FUNCTION;
      return SS_OK;
    }
    if (c == ' ' || c == '\t') {
      ++pos_;
      continue;
    }
    if (c == '\'') {
      while (*pos_ && *pos_ != '\r' && *pos_ != '\n') ++pos_;
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++pos_;
      if (c == '\r' && *pos_ == '\n') ++pos_;
      Emit(TK_ENDLINE);
      ++line_;
      if (*pos_) EmitIndex(TK_LINE, line_);
      continue;
    }
    if (c == '"') {
      const char* s;
      size_t n;
      SS_TRY(ScanString(&s, &n));
      std::string text(s, n);
      EmitIndex(TK_CONSTANT, image_->AddConst(TYPE_STRING, text.c_str()));
      continue;
    }
    if (c == '(') {
      parens_.Push(typeContext_);
      ++pos_;
      Emit(TK_LPAREN);
      continue;
    }
    if (c == ')') {
      int32_t saved;
      if (!parens_.Pop(&saved)) return SS_CLOSE_PAREN;
      typeContext_ = uint16_t(saved);
      ++pos_;
      Emit(TK_RPAREN);
      continue;
    }
    uint8_t op = 0;
    switch (c) {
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
        if (pos_[1] == '=') {
          ++pos_;
          op = TK_GE;
        } else {
          op = TK_GT;
        }
        break;
      case '<':
        if (pos_[1] == '=') {
          ++pos_;
          op = TK_LE;
        } else if (pos_[1] == '>') {
          ++pos_;
          op = TK_NE;
        } else {
          op = TK_LT;
        }
        break;
      default: break;
    }
    if (op) {
      ++pos_;
      Emit(op);
      continue;
    }
    if (IsDigit(c)) {
      double v;
      bool notWhole;
      SS_TRY(ScanNumber(&v, &notWhole));
      if (atStart && mode_ != PGT_CONDITION) {
        if (notWhole) return SS_SYNTAX;
        int32_t number = int32_t(v);
        if (LookupLabTable(number) >= 0) return SS_LABEL_TWICE;
        const char* save = pos_;
        SkipBlanks();
        size_t n;
        bool isData = KeywordAt(pos_, &n) == TK_DATA;
        pos_ = save;
        if (isData)
          AddLabel(number, int32_t(image_->data.size()), 1);
        else
          AddLabel(number, int32_t(image_->code.size()) - 6, 0);
        continue;
      }
      if (notWhole) {
        EmitIndex(TK_CONSTANT, image_->AddConst(TYPE_DOUBLE, &v));
      } else {
        int32_t i = int32_t(v);
        EmitIndex(TK_CONSTANT, image_->AddConst(TYPE_INTEGER, &i));
      }
      continue;
    }
    if (!(IsLetter(c) || c == '_' || IsScriptLeadByte(uint8_t(c)))) return SS_BAD_CHAR;

    size_t run;
    int kw = IsScriptLeadByte(uint8_t(c)) ? -1 : KeywordAt(pos_, &run);
    if (kw >= 0) {
      pos_ += run;
      switch (kw) {
        case TK_ELSE:
          if (PeekKeyword(TK_IF))
            Emit(TK_ELSEIF);
          else
            Emit(TK_ELSE);
          break;
        case TK_END:
          if (PeekKeyword(TK_IF)) {
            Emit(TK_ENDIF);
          } else if (PeekKeyword(TK_FUNCTION)) {
            Emit(TK_END);
            Emit(TK_FUNCTION);
            SS_TRY(ScanFuncEnd());
          } else {
            Emit(TK_END);
          }
          break;
        case TK_EXIT:
          Emit(TK_EXIT);
          if (PeekKeyword(TK_FUNCTION)) Emit(TK_FUNCTION);
          break;
        case TK_GOTO:
        case TK_GOSUB:
        case TK_RESTORE:
          Emit(uint8_t(kw));
          SkipBlanks();
          if (IsDigit(*pos_)) {
            double v;
            bool notWhole;
            SS_TRY(ScanNumber(&v, &notWhole));
            if (notWhole) return SS_SYNTAX;
            EmitIndex(TK_LABEL, int32_t(v));
          }
          break;
        case TK_DIM:
          if (!atStart) return SS_DIM_START;
          SS_TRY(ScanDIM(false));
          break;
        case TK_TYPE:
          if (!atStart) return SS_DECL_START;
          SS_TRY(ScanTYPE(mode_ == PGT_GLOBAL_DEF));
          break;
        case TK_DECLARE:
          if (!atStart) return SS_DECL_START;
          SS_TRY(ScanDeclare(false));
          break;
        case TK_PUBLIC:
          if (mode_ != PGT_GLOBAL_DEF) return SS_PUBLIC;
          if (PeekKeyword(TK_FUNCTION)) {
            SS_TRY(ScanFunction(true));
          } else if (PeekKeyword(TK_DECLARE)) {
            if (!atStart) return SS_DECL_START;
            SS_TRY(ScanDeclare(true));
          } else if (PeekKeyword(TK_TYPE)) {
            if (!atStart) return SS_DECL_START;
            SS_TRY(ScanTYPE(true));
          } else {
            SS_TRY(ScanDIM(true));
          }
          break;
        case TK_FUNCTION: SS_TRY(ScanFunction(false)); break;
        case TK_TREAT: SS_TRY(ScanTreat()); break;
        case TK_DATA: SS_TRY(ScanDATA()); break;
        case TK_REM:
          while (*pos_ && *pos_ != '\r' && *pos_ != '\n') ++pos_;
          break;
        default: Emit(uint8_t(kw)); break;
      }
      continue;
    }

    Word w;
    if (!ReadWord(&w)) return SS_BAD_CHAR;
    const char* name = w.name;
    int index;
    if (host_ && host_->IsConstant(name)) {
      PoolRECORD r;
      host_->GetConstant(name, &r);
      image_->constants.push_back(r);
      EmitIndex(TK_CONSTANT, int32_t(image_->constants.size() - 1));
      continue;
    }
    if (LookupReturn(name)) {
      ReadSuffix();
      Emit(TK_RESULTVAR);
      typeContext_ = IsStructType(function_->returnType) ? function_->returnType : 0;
      continue;
    }
    if (host_ && (index = host_->LookupFunction(name)) >= 0) {
      EmitIndex(TK_BUILTIN, index);
      continue;
    }
    if (context_ && (index = context_->LookupFunction(name)) >= 0) {
      EmitIndex(TK_GLOBALFUNC, index);
      continue;
    }
    if ((index = image_->LookupFunction(name)) >= 0) {
      EmitIndex(TK_SCRIPTFUNC, index);
      continue;
    }
    if (prevToken_ == TK_DOT) {
      if (!typeContext_) return SS_DOT;
      index = LookupComponent(name, typeContext_);
      if (index < 0) return SS_COMPONENT;
      const ItemNODE* item = GetItemNode(index, typeContext_);
      EmitIndex(TK_COMPONENT, index);
      typeContext_ = item && IsStructType(item->type) ? item->type : 0;
      continue;
    }
    uint16_t type;
    if (context_ && (index = context_->LookupVaribal(name)) >= 0) {
      EmitIndex(TK_GLOBALVAR, index);
      type = context_->vars[size_t(index)]->var.type;
    } else if ((index = LookupParam(name)) >= 0) {
      EmitIndex(TK_PARAMVAR, index);
      const ParamDEF& p = params_[size_t(index)];
      type = p.type == TYPE_ANY ? p.treatType : p.type;
    } else if ((index = image_->LookupVarDefine(name)) >= 0) {
      EmitIndex(TK_SCRIPTVAR, index);
      type = image_->vars[size_t(index)].type;
    } else {
      int local = -1;
      if (function_)
        for (size_t i = 0; i < function_->locals.size(); ++i)
          if (ScriptNameEquals(function_->locals[i].name, name)) {
            local = int(i);
            break;
          }
      if (local >= 0) {
        EmitIndex(TK_LOCALVAR, local);
        type = function_->locals[size_t(local)].type;
      } else {
        // Declared on first use, typed by its suffix.
        type = SuffixType(*pos_);
        if (function_) {
          VarDEFINE def;
          def.name = DupName(name, std::strlen(name));
          def.type = type;
          function_->locals.push_back(def);
          EmitIndex(TK_LOCALVAR, int32_t(function_->locals.size() - 1));
        } else {
          EmitIndex(TK_SCRIPTVAR, image_->AddVarDefine(name, type, 0, nullptr, 0));
        }
      }
    }
    ReadSuffix();
    typeContext_ = IsStructType(type) ? type : 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Declarations

int ScriptSCANNER::ScanDims(int32_t* count, int32_t* dims, bool allowEmpty) {
  // At "(".
  ++pos_;
  SkipBlanks();
  *count = 0;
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
      if (notWhole || v <= 0 || v > double(kMaxStringBytes)) return SS_FIXED_LENGTH;
      t = TYPE_FIXSTRING;
      *length = int32_t(v);
    }
  }
  *type = uint16_t(t);
  return SS_OK;
}

int ScriptSCANNER::CheckVariableSize(uint16_t type, int32_t length, int32_t count, const int32_t* dims) {
  TypeSCOPE scope{image_, context_};
  int64_t bytes = VariableBytes(scope, type, length, count, dims);
  if (bytes > kMaxVariableBytes) return SS_TOO_LARGE;
  if (image_->varBytes + bytes > kMaxImageBytes) return SS_TOO_LARGE;
  image_->varBytes += bytes;
  return SS_OK;
}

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
  ItemNODE** tail = &def.first;
  TypeSCOPE scope{image_, context_};
  int status = SS_OK;
  for (;;) {
    while (*pos_ && *pos_ != '\r' && *pos_ != '\n') ++pos_;
    if (!*pos_) {
      status = SS_SYNTAX;
      break;
    }
    if (*pos_ == '\r' && pos_[1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    SkipBlanks();
    if (AtLineEnd()) continue;
    Word item;
    if (!ReadWord(&item)) {
      status = SS_SYNTAX;
      break;
    }
    if (LookupKeyword(item.name, std::strlen(item.name)) == TK_END) {
      if (PeekKeyword(TK_TYPE)) {
        SkipBlanks();
        if (!AtLineEnd()) status = SS_SYNTAX;
        break;
      }
      status = SS_KEYWORD_NAME;
      break;
    }
    if (LookupKeyword(item.name, std::strlen(item.name)) >= 0) {
      status = SS_KEYWORD_NAME;
      break;
    }
    bool repeated = false;
    for (const ItemNODE* n = def.first; n; n = n->next)
      if (std::strcmp(n->name, item.name) == 0) repeated = true;
    if (repeated) {
      status = SS_NAME_USED;
      break;
    }
    uint16_t type = SuffixType(ReadSuffix());
    int32_t length = 0, count = 0, dims[kMaxDimensions];
    SkipBlanks();
    if (*pos_ == '(' && (status = ScanDims(&count, dims, false)) != SS_OK) break;
    SkipBlanks();
    if (PeekKeyword(TK_AS)) {
      if ((status = ScanTypeSpec(&type, &length, false, true)) != SS_OK) break;
      SkipBlanks();
    }
    if (!AtLineEnd()) {
      status = SS_AS;
      break;
    }
    int64_t bytes = VariableBytes(scope, type, length, count, dims);
    const StructDEFINE* inner = scope.Get(type);
    if (inner && inner->depth + 1 > def.depth) def.depth = inner->depth + 1;
    if (def.depth > kMaxStructDepth) {
      status = SS_TYPE_FULL;
      break;
    }
    if (bytes > kMaxVariableBytes || def.valueBytes + bytes > kMaxVariableBytes) {
      status = SS_TOO_LARGE;
      break;
    }
    def.valueBytes += bytes;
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
  }
  if (status != SS_OK) {
    FreeStructDefine(def);
    return status;
  }
  return AddStructDefine(def, isPublic);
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
  if (PeekKeyword(TK_AS)) SS_TRY(ScanTypeSpec(type, length, true, false));
  return SS_OK;
}

ExFuncDECLARE* ScriptSCANNER::MakeDeclare(const Word& name, const std::vector<ParamDEF>& params, uint16_t type,
                                          int32_t length) {
  auto* d = new ExFuncDECLARE();
  d->name = DupName(name.name, std::strlen(name.name));
  d->returnType = type;
  d->returnLength = length;
  d->paramCount = int32_t(params.size());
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

static void FreeParams(std::vector<ParamDEF>& params) {
  for (ParamDEF& p : params) std::free(p.name);
  params.clear();
}

int ScriptSCANNER::ScanFunction(bool isPublic) {
  if (function_) return SS_NESTED_FUNCTION;
  SkipBlanks();
  Word w;
  if (!ReadWord(&w)) return SS_SYNTAX;
  if (LookupKeyword(w.name, std::strlen(w.name)) >= 0) return SS_KEYWORD_NAME;
  ReadSuffix();
  std::vector<ParamDEF> params;
  SkipBlanks();
  int status = SS_OK;
  if (*pos_ == '(') status = ScanParams(&params);
  uint16_t type = TYPE_INTEGER;
  int32_t length = 0;
  if (status == SS_OK) status = ScanReturnType(&type, &length);
  if (status == SS_OK && type == TYPE_ANY) status = SS_AS_ANY;
  if (status == SS_OK) {
    SkipBlanks();
    if (!AtLineEnd()) status = SS_SYNTAX;
  }
  if (status != SS_OK) {
    FreeParams(params);
    return status;
  }
  ExFuncDECLARE* decl = MakeDeclare(w, params, type, length);
  ExFuncDECLARE* got = isPublic ? context_->AddFuncDecl(decl) : image_->AddFuncDecl(decl);
  if (got != decl) delete decl;
  if (!got) {
    FreeParams(params);
    return SS_DECL_DIFFERS;
  }
  if (got->bodyOffset != -1) {
    FreeParams(params);
    return SS_SECOND_BODY;
  }
  FreeParamDef();
  params_ = std::move(params);
  return ScanFuncBegin(got);
}

int ScriptSCANNER::ScanFuncBegin(ExFuncDECLARE* decl) {
  function_ = decl;
  funcBeginOffset_ = int32_t(image_->code.size());
  image_->AddCommCode(TK_FUNCBEGIN);
  decl->bodyOffset = int32_t(image_->code.size());
  return SS_OK;
}

int ScriptSCANNER::ScanFuncEnd() {
  if (!function_) return SS_END_FUNCTION;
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
  if (ScanString(&lib, &libLength) != SS_OK) return SS_LIB_NAME;
  std::vector<ParamDEF> params;
  SkipBlanks();
  int status = SS_OK;
  if (*pos_ == '(') status = ScanParams(&params);
  uint16_t type = TYPE_INTEGER;
  int32_t length = 0;
  if (status == SS_OK) status = ScanReturnType(&type, &length);
  if (status == SS_OK) {
    SkipBlanks();
    if (!AtLineEnd()) status = SS_SYNTAX;
  }
  if (status != SS_OK) {
    FreeParams(params);
    return status;
  }
  ExFuncDECLARE* decl = MakeDeclare(w, params, type, length);
  decl->library = DupName(lib, libLength);
  FreeParams(params);
  ExFuncDECLARE* got = isPublic ? context_->AddFuncDecl(decl) : image_->AddFuncDecl(decl);
  if (got != decl) delete decl;
  return got ? SS_OK : SS_DECL_DIFFERS;
}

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

int ScriptSCANNER::ScanDATA() {
  for (;;) {
    SkipBlanks();
    if (IsDigit(*pos_)) {
      double v;
      bool notWhole;
      SS_TRY(ScanNumber(&v, &notWhole));
      if (notWhole) {
        image_->AddData(TYPE_DOUBLE, &v);
      } else {
        int32_t i = int32_t(v);
        image_->AddData(TYPE_INTEGER, &i);
      }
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
  if (function_)
    for (const VarDEFINE& v : function_->locals)
      if (ScriptNameEquals(v.name, name)) return SS_NAME_USED;
  if (LookupReturn(name)) return SS_NAME_USED;
  if (image_->LookupFunction(name) >= 0) return SS_NAME_USED;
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

void ScriptSCANNER::FreeParamDef() { FreeParams(params_); }

bool ScriptSCANNER::LookupReturn(const char* name) const { return function_ && ScriptNameEquals(function_->name, name); }

const StructDEFINE* ScriptSCANNER::GetTypeDef(uint16_t type) const { return TypeSCOPE{image_, context_}.Get(type); }

int ScriptSCANNER::LookupStruct(const char* name) const {
  int t = image_->LookupStruct(name);
  if (t >= 0) return t;
  if (context_) return context_->LookupStruct(name);
  return -1;
}

int ScriptSCANNER::LookupComponent(const char* name, uint16_t type) const {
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
    int32_t ifOffset, lastElseIf, elseOffset;
  };
  std::vector<IfENTRY> ifs;
  std::vector<int32_t> fors, dos;
  std::vector<uint8_t>& code = image_->code;
  std::vector<bool> oneLine(code.size(), false);
  int32_t lineOffset = 0;
  bool firstOnLine = true;
  auto at = [&](int32_t off) { return &code[size_t(off)]; };
  // The first ELSE or ELSEIF of the line from `from`, as the offset a branch jumps to.
  auto branchInLine = [&](int32_t from) -> int32_t {
    for (int32_t o = from;; o += code[size_t(o)]) {
      uint8_t t = code[size_t(o) + 1];
      if (t == TK_ELSE) {
        oneLine[size_t(o)] = true;
        return o + code[size_t(o)];
      }
      if (t == TK_ELSEIF) {
        oneLine[size_t(o)] = true;
        return o;
      }
      if (t == TK_ENDLINE || t == TK_ENDCODE) return -1;
    }
  };

  for (int32_t off = 0;; off += code[size_t(off)]) {
    uint8_t* r = at(off);
    uint8_t tok = r[1];
    if (tok == TK_LINE) {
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
        if (next[1] != TK_LABEL) break;
        int i = LookupLabTable(RecordOperand(next));
        if (i < 0) return SS_NO_LABEL;
        const LabelENTRY& l = labels_[size_t(i)];
        if (tok == TK_RESTORE && l.kind != 1) return SS_RESTORE_CODE;
        if (tok != TK_RESTORE && l.kind != 0) return SS_GOTO_DATA;
        SetRecordOperand(next, l.target);
        off += r[0];  // the label record is done
        break;
      }
      case TK_IF: {
        if (ifs.size() >= 40) return SS_IF_DEEP;
        const uint8_t* then = image_->FindCode(r, TK_THEN, true);
        if (!then) return SS_THEN;
        int32_t after = int32_t(then - code.data()) + then[0];
        if (code[size_t(after) + 1] == TK_ENDLINE) {
          ifs.push_back({off, -1, -1});
          break;
        }
        r[10] = 1;
        const uint8_t* end = image_->FindCode(at(after), TK_ENDLINE, true);
        if (!end) return SS_SYNTAX;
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
        SetRecordOperand(at(e.lastElseIf != -1 ? e.lastElseIf : e.ifOffset), target);
        e.lastElseIf = off;
        break;
      }
      case TK_ELSE: {
        if (oneLine[size_t(off)]) break;
        if (ifs.empty() || ifs.back().elseOffset != -1) return SS_ELSE;
        IfENTRY& e = ifs.back();
        SetRecordOperand(at(e.lastElseIf != -1 ? e.lastElseIf : e.ifOffset), target);
        e.elseOffset = off;
        break;
      }
      case TK_ENDIF: {
        if (ifs.empty()) return SS_ENDIF;
        IfENTRY& e = ifs.back();
        if (e.elseOffset == -1) SetRecordOperand(at(e.lastElseIf != -1 ? e.lastElseIf : e.ifOffset), target);
        SetRecordOperandB(at(e.ifOffset), target);
        ifs.pop_back();
        break;
      }
      case TK_FOR:
        if (fors.size() >= 20) return SS_FOR_DEEP;
        fors.push_back(off);
        break;
      case TK_NEXT: {
        if (fors.empty()) return SS_NEXT;
        const uint8_t* end = image_->FindCode(r, TK_ENDLINE, true);
        if (!end) return SS_SYNTAX;
        SetRecordOperand(at(fors.back()), int32_t(end - code.data()));
        fors.pop_back();
        break;
      }
      case TK_DO:
        if (dos.size() >= 20) return SS_DO_DEEP;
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
        uint8_t next = r[r[0] + 1];
        if (next != TK_FOR && next != TK_DO && next != TK_FUNCTION) return SS_EXIT;
        off += r[0];  // not a loop start
        break;
      }
      case TK_ENDCODE:
        if (!ifs.empty()) return SS_ENDIF;
        return SS_OK;
      default: break;
    }
  }
}

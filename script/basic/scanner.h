/*
 * Walks script source with one shared cursor and emits tokens into a CodeBUFFER, reached from
 * outside through DoScan. Pass1 works token by token through the Scan steps, which hand state to
 * one another in members: position, previous token, open parentheses, current function and its
 * parameters. Their order therefore matters, and one object can serve only one scan at a time.
 */
#pragma once
// The compiler: source text to code image, in three modes.

#include <cstdint>
#include <vector>

#include "script/basic/codebuffer.h"

class SystemCONTEXT;
class GlobalCONTEXT;
struct TypeSCOPE;

enum : int {
  PGT_ACTION = 0,
  PGT_GLOBAL_DEF = 1,
  PGT_CONDITION = 2,
};

// The name is a raw pointer and there is no destructor, so copying an entry shares the text and
// clearing a vector of entries releases none of it.
struct ParamDEF {
  char* name = nullptr;
  uint8_t byRef = 0;
  uint16_t type = 0;
  int32_t length = 0;
  uint16_t treatType = 0;  // the type TREAT gave an ANY parameter
};

class TokenSTACK {
 public:
  void Push(int32_t v) { items_.push_back(v); }
  // Last in, first out: after Push(3) and Push(7) this yields 7, then 3, then false. On false *v
  // is left untouched, so test the result before using it.
  bool Pop(int32_t* v) {
    if (items_.empty()) return false;
    *v = items_.back();
    items_.pop_back();
    return true;
  }
  void Clear() { items_.clear(); }

 private:
  std::vector<int32_t> items_;
};

class ScriptSCANNER {
 public:
  ScriptSCANNER() = default;
  ~ScriptSCANNER();

  int DoScan(const char* source, SystemCONTEXT* host, int mode, GlobalCONTEXT* context, CodeBUFFER*& image);
  int32_t nLine() const { return line_; }

 private:
  enum : int32_t { LABEL_CODE = 0, LABEL_DATA = 1 };
  // Check kind before using target: 5 is a byte position for LABEL_CODE but the sixth item,
  // counting from zero, for LABEL_DATA.
  struct LabelENTRY {
    int32_t number;
    int32_t target;  // LABEL_CODE: offset of the line's LINE record; LABEL_DATA: a DATA index
    int32_t kind;
  };
  struct Word {
    const char* start;
    size_t length;                  // as read
    char name[kMaxNameBytes + 1];   // the bytes that count
  };

  int Pass1();
  int Pass2();

  // The steps of Pass1, each at the token it reads.
  int ScanSourceEnd();
  void SkipToLineEnd();
  void ScanLineBreak();
  int ScanStringConstant();
  void OpenParen();
  int CloseParen();
  uint8_t ScanOperator();
  int ScanNumberOrLabel(bool atStart);
  // Takes the value and flag pair that ScanNumber hands back, so the digits need not be read
  // again.
  int ScanLabel(double value, bool notWhole);
  int AddNumber(int (CodeBUFFER::*add)(uint8_t, const void*), double value, bool notWhole);
  int ScanKeyword(int keyword, bool atStart);
  int ScanEndKeyword();
  int ScanJump(uint8_t token);
  int ScanPublic(bool atStart);
  int ScanName();
  bool EmitHostConstant(const char* name);
  bool EmitResultVar(const char* name);
  bool EmitFunction(const char* name);
  int ScanComponent(const char* name);
  uint16_t EmitVariable(const char* name);
  uint16_t DeclareOnFirstUse(const char* name);

  void SkipBlanks();
  bool AtLineEnd() const;
  bool ReadWord(Word* w);
  bool PeekKeyword(int id);
  int KeywordAt(const char* p, size_t* runLength) const;
  char ReadSuffix();

  int ScanNumber(double* value, bool* notWhole);
  int ScanString(const char** start, size_t* length);
  int ScanDIM(bool isPublic);
  int ScanTYPE(bool isPublic);
  int ScanTypeItems(StructDEFINE& def);
  // The tail is passed by reference so that linking a node can also move the caller's append
  // point, without walking the list.
  int ScanTypeItem(const Word& item, const TypeSCOPE& scope, StructDEFINE& def, ItemNODE**& tail);
  int ScanFunction(bool isPublic);
  int ScanDeclare(bool isPublic);
  int ScanFuncBegin(ExFuncDECLARE* decl);
  int ScanFuncEnd();
  int ScanTreat();
  int ScanDATA();
  int ScanTypeSpec(uint16_t* type, int32_t* length, bool allowAny, bool forComponent);
  // No capacity is passed for dims, so the caller's array must have room for the largest count
  // accepted.
  int ScanDims(int32_t* count, int32_t* dims, bool allowEmpty);
  int ScanParams(std::vector<ParamDEF>* params);
  int ScanReturnType(uint16_t* type, int32_t* length);
  int ScanSignature(std::vector<ParamDEF>* params, uint16_t* type, int32_t* length);
  ExFuncDECLARE* AddDeclaration(ExFuncDECLARE* decl, bool isPublic);
  ExFuncDECLARE* MakeDeclare(const Word& name, const std::vector<ParamDEF>& params, uint16_t type, int32_t length);

  int LookupNameUsed(const char* name);
  int LookupLabTable(int32_t number) const;
  void AddLabel(int32_t number, int32_t target, int32_t kind);
  int LookupParam(const char* name) const;
  int LookupLocal(const char* name) const;
  void FreeParamDef();
  bool LookupReturn(const char* name) const;
  const StructDEFINE* GetTypeDef(uint16_t type) const;
  int LookupStruct(const char* name) const;
  int LookupComponent(const char* name, uint16_t type) const;
  const ItemNODE* GetItemNode(int n, uint16_t type) const;
  int AddStructDefine(StructDEFINE& def, bool isPublic);
  int CheckVariableSize(uint16_t type, int32_t length, int32_t count, const int32_t* dims);

  void Emit(uint8_t token);
  void EmitIndex(uint8_t token, int32_t operand);

  const char* pos_ = nullptr;
  int mode_ = 0;
  SystemCONTEXT* host_ = nullptr;
  GlobalCONTEXT* context_ = nullptr;
  CodeBUFFER* image_ = nullptr;
  int32_t line_ = 0;
  // A jump to a line further down finds no entry until that line is reached, so the table is
  // complete only after the whole source is read.
  std::vector<LabelENTRY> labels_;
  ExFuncDECLARE* function_ = nullptr;
  std::vector<ParamDEF> params_;
  TokenSTACK parens_;
  // Starting at TK_ENDLINE makes the first token look like one that follows a line break.
  uint8_t prevToken_ = TK_ENDLINE;
  uint16_t typeContext_ = 0;
  int32_t funcBeginOffset_ = 0;
};

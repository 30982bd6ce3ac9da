#pragma once
// The title-wide context: PUBLIC functions, TYPEs and variables of the title-wide script,
// seen by every script of the title.

#include <vector>

#include "script/basic/codebuffer.h"
#include "script/basic/values.h"

class ScriptRUNNER;

struct GlobalVARIABLE {
  VarVALUE var;
  char* name = nullptr;
  int32_t dynamic = 0;
  int32_t fixedLength = 0;
  int32_t defDimCount = 0;
  int32_t* defDims = nullptr;
  bool prepared = false;
};

class GlobalCONTEXT {
 public:
  GlobalCONTEXT() = default;
  GlobalCONTEXT(const GlobalCONTEXT&) = delete;
  GlobalCONTEXT& operator=(const GlobalCONTEXT&) = delete;
  ~GlobalCONTEXT();

  ScriptRUNNER* pGlobalRunner = nullptr;
  std::vector<ExFuncDECLARE*> functions;
  std::vector<StructDEFINE> types;
  std::vector<GlobalVARIABLE*> vars;

  int32_t nFunc() const { return int32_t(functions.size()); }

  int LookupFunction(const char* name) const;
  int LookupVaribal(const char* name) const;
  int LookupStruct(const char* name) const;  // PUBLICSTRUCTBEGIN + index, or -1
  int LookupComponent(const char* name, uint16_t type) const;
  const ItemNODE* GetItemNode(int n, uint16_t type) const;
  const StructDEFINE* GetTypeDef(uint16_t type) const;
  ExFuncDECLARE* GetFuncDeclare(int iFunc) const;

  ExFuncDECLARE* AddFuncDecl(ExFuncDECLARE* decl);
  int AddTypeDef(const StructDEFINE& def);  // 0 when the table is full
  int AddVarDefine(const char* name, uint16_t type, int32_t count, const int32_t* dims, int32_t length);

  // Creates the cells of every PUBLIC variable not yet created; one variable on demand.
  void PrepareVar();
  void PrepareOneVar(GlobalVARIABLE* v);
  void FreeAllVar();
  void PrepareRunning(ScriptRUNNER* runner);
  int CallFunction(int iFunc, VALUE** args, VALUE** result, class SystemCONTEXT* host);

  // What a failed title-wide scan must take back.
  struct Mark {
    size_t functions, types, vars;
    std::vector<int32_t> bodyOffsets;
  };
  Mark Snapshot() const;
  void Rollback(const Mark& mark);

  TypeSCOPE Scope() const { return TypeSCOPE{nullptr, this}; }
};

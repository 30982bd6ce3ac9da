/*
 * Keeps the title-wide tables and hands out plain indexes into them, so entries are added at the
 * end and Rollback takes them back from the end. A variable is at first just a definition; its
 * cells come later from PrepareOneVar, and `prepared` records whether they exist. PrepareRunning
 * has to set the runner before CallFunction can run anything, because the call itself is handed to
 * that runner.
 */
#include "script/basic/globalcontext.h"

#include <cstdlib>
#include <cstring>

#include "script/basic/codepage.h"
#include "script/basic/runner.h"
#include "script/basic/systemcontext.h"

GlobalCONTEXT::~GlobalCONTEXT() {
  // Cells go first: KillVarValue is given Scope(), which leads to the TYPE definitions freed
  // below.
  FreeAllVar();
  for (GlobalVARIABLE* v : vars) {
    std::free(v->name);
    delete[] v->defDims;
    delete v;
  }
  for (ExFuncDECLARE* f : functions) delete f;
  for (StructDEFINE& t : types) FreeStructDefine(t);
}

int GlobalCONTEXT::LookupFunction(const char* name) const {
  for (size_t i = 0; i < functions.size(); ++i)
    if (ScriptNameEquals(functions[i]->name, name)) return int(i);
  return -1;
}

int GlobalCONTEXT::LookupVaribal(const char* name) const {
  for (size_t i = 0; i < vars.size(); ++i)
    if (ScriptNameEquals(vars[i]->name, name)) return int(i);
  return -1;
}

int GlobalCONTEXT::LookupStruct(const char* name) const {
  for (size_t i = 0; i < types.size(); ++i)
    if (ScriptNameEquals(types[i].name, name)) return int(PUBLICSTRUCTBEGIN + i);
  return -1;
}

// The pointer leads into the vector, so a later AddTypeDef may leave it dangling.
const StructDEFINE* GlobalCONTEXT::GetTypeDef(uint16_t type) const {
  if (!IsPublicStructType(type)) return nullptr;
  size_t i = type - PUBLICSTRUCTBEGIN;
  return i < types.size() ? &types[i] : nullptr;
}

int GlobalCONTEXT::LookupComponent(const char* name, uint16_t type) const {
  const StructDEFINE* def = GetTypeDef(type);
  if (!def) return -1;
  // The number is the item's place in the list; GetItemNode walks the same list to get back to the
  // node.
  int n = 0;
  for (const ItemNODE* item = def->first; item; item = item->next, ++n)
    if (ScriptNameEquals(item->name, name)) return n;
  return -1;
}

const ItemNODE* GlobalCONTEXT::GetItemNode(int n, uint16_t type) const {
  const StructDEFINE* def = GetTypeDef(type);
  if (!def || n < 0) return nullptr;
  const ItemNODE* item = def->first;
  while (item && n-- > 0) item = item->next;
  return item;
}

ExFuncDECLARE* GlobalCONTEXT::GetFuncDeclare(int iFunc) const {
  return iFunc >= 0 && iFunc < nFunc() ? functions[size_t(iFunc)] : nullptr;
}

// A new name makes the context the owner of `decl`. For a known name the earlier declaration comes
// back if the signatures agree, else null; in both cases `decl` is not stored and stays with the
// caller.
ExFuncDECLARE* GlobalCONTEXT::AddFuncDecl(ExFuncDECLARE* decl) {
  int i = LookupFunction(decl->name);
  if (i >= 0) return functions[size_t(i)]->SameSignature(*decl) ? functions[size_t(i)] : nullptr;
  functions.push_back(decl);
  return decl;
}

int GlobalCONTEXT::AddTypeDef(const StructDEFINE& def) {
  if (types.size() >= size_t(kMaxTypeDefs)) return 0;
  types.push_back(def);
  return 1;
}

int GlobalCONTEXT::AddVarDefine(const char* name, uint16_t type, int32_t count, const int32_t* dims, int32_t length) {
  auto* v = new GlobalVARIABLE();
  v->name = DupName(name, std::strlen(name));
  // A negative count marks a dynamic array, 0 a scalar, and a positive count a fixed array whose
  // bounds are copied below.
  v->dynamic = count < 0 ? 1 : 0;
  v->fixedLength = length;
  v->defDimCount = count;
  if (count > 0) {
    v->defDims = new int32_t[size_t(count)];
    std::memcpy(v->defDims, dims, sizeof(int32_t) * size_t(count));
  }
  v->var.type = type;
  v->var.dimCount = count;
  v->var.dims = v->defDims;
  v->var.fixedLength = length;
  vars.push_back(v);
  return int(vars.size() - 1);
}

void GlobalCONTEXT::PrepareOneVar(GlobalVARIABLE* v) {
  if (v->prepared) return;
  // Starts from the declared shape. The bounds belong to the definition and are freed with it, so
  // the variable must not own them.
  v->var.dimCount = v->defDimCount;
  v->var.dims = v->defDims;
  v->var.ownsDims = false;
  InitVarValue(Scope(), &v->var);
  v->prepared = true;
}

void GlobalCONTEXT::PrepareVar() {
  for (GlobalVARIABLE* v : vars) PrepareOneVar(v);
}

void GlobalCONTEXT::FreeAllVar() {
  for (GlobalVARIABLE* v : vars) {
    if (!v->prepared) continue;
    KillVarValue(Scope(), &v->var);
    // Back to the declared shape, so that the next PrepareOneVar builds the variable anew.
    v->var.dimCount = v->defDimCount;
    v->var.dims = v->defDims;
    v->prepared = false;
  }
}

void GlobalCONTEXT::PrepareRunning(ScriptRUNNER* runner) {
  pGlobalRunner = runner;
  BindDllDeclarations(functions);
  PrepareVar();
}

int GlobalCONTEXT::CallFunction(int iFunc, VALUE** args, VALUE** result, SystemCONTEXT* host) {
  ExFuncDECLARE* decl = GetFuncDeclare(iFunc);
  if (!pGlobalRunner || !decl) return SS_NO_FUNCTION;
  for (int i = 0; i < decl->paramCount; ++i) {
    if (decl->paramTypes[i] != TYPE_ANY) continue;
    // A TYPE_ANY argument is a whole VarVALUE behind the VALUE pointer, with its own type.
    const auto* var = reinterpret_cast<const VarVALUE*>(args[i]);
    // A TYPE of the calling script is unknown to the title-wide script.
    if (var && var->type >= STRUCTBEGIN && !IsPublicStructType(var->type)) return SS_SCRIPT_TYPE_PUBLIC;
  }
  int status = pGlobalRunner->CallFunction(decl, args, result);
  if (status != SS_OK) {
    // Records whose code failed; the caller's host is used when the title-wide runner has none.
    SystemCONTEXT* h = pGlobalRunner->host ? pGlobalRunner->host : host;
    if (h) h->SetErrorRunner(pGlobalRunner);
  }
  return status;
}

GlobalCONTEXT::Mark GlobalCONTEXT::Snapshot() const {
  Mark m{functions.size(), types.size(), vars.size(), {}};
  // Sizes are enough for tables that grow at the end, but a function that stays may be given a
  // body in the meantime, so its offset is saved too.
  for (ExFuncDECLARE* f : functions) m.bodyOffsets.push_back(f->bodyOffset);
  return m;
}

void GlobalCONTEXT::Rollback(const Mark& m) {
  // With 3 functions marked and 5 present, the last two are deleted and the first three get their
  // old offsets back.
  while (functions.size() > m.functions) {
    delete functions.back();
    functions.pop_back();
  }
  for (size_t i = 0; i < functions.size() && i < m.bodyOffsets.size(); ++i) functions[i]->bodyOffset = m.bodyOffsets[i];
  while (types.size() > m.types) {
    FreeStructDefine(types.back());
    types.pop_back();
  }
  while (vars.size() > m.vars) {
    GlobalVARIABLE* v = vars.back();
    if (v->prepared) KillVarValue(Scope(), &v->var);
    std::free(v->name);
    delete[] v->defDims;
    delete v;
    vars.pop_back();
  }
}

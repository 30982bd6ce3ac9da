// Built-ins of pages and navigation, object actions and concurrence, properties and polygon
// points: argument handling here, the work in the player window of the host context.
#include <cmath>
#include <string>

#include "script/builtin_args.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/playframe_services.h"

namespace {

ScriptHostCONTEXT& Host() { return GetScriptHostContext(); }

// Page built-ins answer 0 in every case; those that leave the page end the run quietly.
VALUE* Navigate(ScriptNAVIGATION what, bool needsPage, bool leaves, int* status, const std::string& text = {},
                int32_t number = 0, const std::string& text2 = {}, int32_t state = 0) {
  ScriptHostCONTEXT& c = Host();
  // Without the window, or without a page where one is needed, the request is dropped and the
  // status stays untouched, so the script runs on even for a call that would otherwise end it.
  if (!c.window || (needsPage && !c.page)) return NewIntResult(0);
  c.window->Navigate(c.page, what, text, number, text2, state);
  // SS_STOP is set after the window has taken the request, and it ends the run without reporting a
  // failure.
  if (leaves) *status = SS_STOP;
  return NewIntResult(0);
}

// Object actions need a window, a page and a running action.
bool CanAct() {
  const ScriptHostCONTEXT& c = Host();
  return c.window && c.page && c.action;
}

VALUE* StartAction(int atOnce, PlayNODE* node, ScriptObjectACTION& action) {
  ScriptHostCONTEXT& c = Host();
  // Action code 133 is the one sent without an object; with any other code a null node means the
  // object was not found and nothing starts.
  if (!CanAct() || (action.code != 133 && !node)) return NewIntResult(0);
  // The action carries the object's name rather than the node pointer, so the name has to be
  // filled in before the action is handed to the window.
  if (node) action.objectName = c.window->ObjectName(node);
  c.window->StartObjectAction(c.page, atOnce, action);
  return NewIntResult(0);
}

PlayNODE* ObjectArg(VALUE** args, int i) { return ResolveObjectArg(AnyArg(args, i)); }

}  // namespace

// ---- Pages -----------------------------------------------------------------------------------

CV_BUILTIN(GotoNextPage) { return Navigate(ScriptNAVIGATION::kNextPage, true, true, status, {}, args[0]->i); }
CV_BUILTIN(GotoPrevPage) { return Navigate(ScriptNAVIGATION::kPrevPage, true, true, status, {}, args[0]->i); }
CV_BUILTIN(GotoNamedPage) {
  return Navigate(ScriptNAVIGATION::kNamedPage, true, true, status, StringArg(args, 0), args[1]->i);
}
// Unlike the page changes above, a popup does not stop the script: the statements after the call
// still run. The subpage calls below behave the same way.
CV_BUILTIN(PopupNamedPage) {
  return Navigate(ScriptNAVIGATION::kPopupPage, true, false, status, StringArg(args, 0), args[1]->i);
}
CV_BUILTIN(EraseNamedPage) { return Navigate(ScriptNAVIGATION::kErasePage, true, true, status, StringArg(args, 0)); }
CV_BUILTIN(ReturnFromPage) { return Navigate(ScriptNAVIGATION::kReturn, true, true, status); }
CV_BUILTIN(NextSubPage) { return Navigate(ScriptNAVIGATION::kNextSubPage, true, false, status, {}, args[0]->i); }
CV_BUILTIN(PrevSubPage) { return Navigate(ScriptNAVIGATION::kPrevSubPage, true, false, status, {}, args[0]->i); }
CV_BUILTIN(SelectSubPage) {
  return Navigate(ScriptNAVIGATION::kSelectSubPage, true, false, status, StringArg(args, 0), args[1]->i);
}
CV_BUILTIN(ExitPlaying) { return Navigate(ScriptNAVIGATION::kExit, false, true, status); }
CV_BUILTIN(PlayOtherTitle) {
  return Navigate(ScriptNAVIGATION::kOtherTitle, false, true, status, StringArg(args, 0), args[1]->i,
                  StringArg(args, 2), args[3]->i);
}
// Needs neither a page nor the end of the run, so a script can start a program and carry on.
CV_BUILTIN(ExecuteProgram) {
  return Navigate(ScriptNAVIGATION::kProgram, false, false, status, StringArg(args, 0), args[1]->i);
}
CV_BUILTIN(InternetWWW) { return Navigate(ScriptNAVIGATION::kWebAddress, false, false, status, StringArg(args, 0)); }

// Printing needs only the player window: 1 when it printed (or said why it could not), 0 without
// a window or, for an object, without the object.
CV_BUILTIN(PrintWholePic) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window) return NewIntResult(0);
  c.window->PrintPage();
  return NewIntResult(1);
}
CV_BUILTIN(PrintOneObject) {
  ScriptHostCONTEXT& c = Host();
  // The object is looked up only when there is a window, and a missing window and a missing object
  // then share the same 0 answer.
  PlayNODE* node = c.window ? ObjectArg(args, 0) : nullptr;
  if (!node) return NewIntResult(0);
  c.window->PrintObject(node, args[1]->i);
  return NewIntResult(1);
}

CV_BUILTIN(GetCurPageName) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window || !c.page) return NewStringResult("");
  // The last flag is what separates this from GetLastSubPageName, which passes true; the script's
  // own argument becomes the middle flag.
  return NewStringResult(c.window->PageName(c.page, args[0]->i != 0, false).c_str());
}
CV_BUILTIN(GetLastSubPageName) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window || !c.page) return NewStringResult("");
  return NewStringResult(c.window->PageName(c.page, args[0]->i != 0, true).c_str());
}

// ---- Object actions --------------------------------------------------------------------------

CV_BUILTIN(OffsetObject) {
  ScriptObjectACTION a;
  a.code = 110;
  a.values[0] = args[2]->i;
  a.values[1] = args[3]->i;
  // CanAct is tested before the object argument is resolved, so no lookup happens outside a
  // running action. The null node then makes StartAction answer 0. The other object actions follow
  // the same pattern.
  return StartAction(args[0]->i, CanAct() ? ObjectArg(args, 1) : nullptr, a);
}

CV_BUILTIN(AppearObject) {
  ScriptObjectACTION a;
  a.code = 111;
  a.values[0] = args[2]->i;
  return StartAction(args[0]->i, CanAct() ? ObjectArg(args, 1) : nullptr, a);
}

CV_BUILTIN(EraseObject) {
  ScriptObjectACTION a;
  a.code = 112;
  return StartAction(args[0]->i, CanAct() ? ObjectArg(args, 1) : nullptr, a);
}

CV_BUILTIN(FlashObject) {
  ScriptObjectACTION a;
  a.code = 113;
  const int32_t mode = args[2]->i;
  // Forces the mode into 0 to 2: -3 becomes 0, 1 stays 1 and 5 becomes 2.
  a.values[0] = mode < 0 ? 0 : mode > 1 ? 2 : mode;
  a.values[1] = DoubleToIntClamped(args[3]->d * 10.0);  // tenths of a second
  a.values[2] = args[4]->i;
  a.values[3] = args[5]->i;
  return StartAction(args[0]->i, CanAct() ? ObjectArg(args, 1) : nullptr, a);
}

// Builds the whole path before starting anything, so a bad point halfway leaves the object where
// it is. No running action or no such object is a quiet 0, while a path of the wrong shape also
// sets SS_BUILTIN_FAILED and fails the script call.
CV_BUILTIN(MoveObject) {
  if (!CanAct()) return NewIntResult(0);
  PlayNODE* node = ObjectArg(args, 1);
  if (!node) return NewIntResult(0);
  // The path: an array (or one value) of a TYPE whose first three components are INTEGER x,
  // y and curve flag.
  const VarVALUE* path = AnyArg(args, 5);
  if (!path || !IsStructType(path->type)) {
    *status = SS_BUILTIN_FAILED;
    return NewIntResult(0);
  }
  ScriptObjectACTION a;
  a.code = 114;
  // The script passes speed, times and mode in that order, but the action stores them reversed;
  // keep the indexes matched to the comments when changing either side.
  a.values[0] = args[4]->i;  // mode
  a.values[1] = args[3]->i;  // times
  a.values[2] = args[2]->i;  // speed
  for (int32_t e = 0; e < path->nCells; ++e) {
    const VarVALUE* comps = path->cells ? path->cells[e].vars : nullptr;
    bool usable = comps != nullptr;
    // Checks that the three components are plain integers with storage before any is read. The
    // loop stops at the first that fails, and components after the third are ignored.
    for (int k = 0; usable && k < 3; ++k)
      usable = comps[k].type == TYPE_INTEGER && comps[k].dimCount == 0 && comps[k].cells && comps[k].nCells >= 1;
    if (!usable) {
      *status = SS_BUILTIN_FAILED;
      return NewIntResult(0);
    }
    // The path is a flat list of x, y pairs with one curve flag per point, so it must stay exactly
    // twice as long as the curve list.
    a.path.push_back(comps[0].cells[0].i);
    a.path.push_back(comps[1].cells[0].i);
    a.curve.push_back(comps[2].cells[0].i);
  }
  // This test has to come before the centre is added, since afterwards the list would hold one
  // point even for an empty array.
  if (a.curve.empty()) return NewIntResult(0);
  // The first point is the object's centre now.
  int32_t cx = 0, cy = 0;
  Host().window->GetCenter(node, &cx, &cy);
  // Puts the start point in front with curve flag 0. With the centre at 5,5 and points 10,20 and
  // 30,40 the path becomes 5,5,10,20,30,40 and the curve list grows from two flags to three.
  a.path.insert(a.path.begin(), {cx, cy});
  a.curve.insert(a.curve.begin(), 0);
  return StartAction(args[0]->i, node, a);
}

CV_BUILTIN(SendCommand) {
  ScriptObjectACTION a;
  // This code lets StartAction accept a null node; the target is given by the page name and the
  // command text instead.
  a.code = 133;
  a.pageName = StringArg(args, 1);
  a.command = StringArg(args, 2);
  return StartAction(args[0]->i, nullptr, a);
}

// ---- Waiting and concurrence -----------------------------------------------------------------

CV_BUILTIN(Delay) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window) return NewIntResult(0);
  // Seconds become whole milliseconds with the rest cut off: 0.0015 waits 1 ms and 0.0005 does not
  // wait.
  const double ms = std::trunc(args[0]->d * 1000.0);
  // The negated test also turns away NaN, which would pass a plain check for less than 1.
  if (!(ms >= 1.0)) return NewIntResult(0);
  // Limits the span before the cast, because a double beyond the uint32_t range has no defined
  // conversion.
  const uint32_t span = ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
  // Elapsed time is an unsigned difference, so it survives the tick counter wrapping: from
  // 0xFFFFFFF0 to 0x10 is 32 ms. The loop steps the player instead of sleeping, and it tests the
  // window again on each pass because a step may take it away.
  const uint32_t start = c.window->GetTickCount();
  while (c.window && uint32_t(c.window->GetTickCount() - start) < span) c.window->StepAndRepaint();
  return NewIntResult(0);
}

// Hands out the first free slot as a handle counted from 1, which leaves 0 to mean that no group
// was started. Effects are collected only once a free slot is known, so with all slots taken
// nothing is gathered.
CV_BUILTIN(BeginConcurrence) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window) return NewIntResult(0);
  for (int slot = 0; slot < kConcurrenceSlots; ++slot) {
    if (c.concurrence[slot]) continue;
    EffectNODE* group = CollectConcurrentEffects();
    // With nothing collected the slot stays null and can be used by the next call.
    if (!group) return NewIntResult(0);
    c.concurrence[slot] = group;
    return NewIntResult(slot + 1);
  }
  return NewIntResult(0);
}

CV_BUILTIN(ConcurrenceStep) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window) return NewIntResult(0);
  c.window->StepAndRepaint();
  // Bound by reference so that the assignment clears the slot itself. Finished groups must be
  // dropped here or in IsConcurrenceEnd, otherwise BeginConcurrence would run out of free slots.
  for (EffectNODE*& group : c.concurrence)
    if (group && !c.window->IsEffectRunning(group)) group = nullptr;
  return NewIntResult(0);
}

CV_BUILTIN(IsConcurrenceEnd) {
  ScriptHostCONTEXT& c = Host();
  const int32_t handle = args[0]->i;
  // A handle outside the range counts as ended, so a script that loops until the end does not hang
  // on the 0 of a failed BeginConcurrence.
  if (!c.window || handle < 1 || handle > kConcurrenceSlots) return NewIntResult(1);
  EffectNODE*& group = c.concurrence[handle - 1];
  if (group && c.window->IsEffectRunning(group)) return NewIntResult(0);
  // Asking about a finished group also frees its slot. A later BeginConcurrence may give out the
  // same number, so an old handle can then refer to a new group.
  group = nullptr;
  return NewIntResult(1);
}

// ---- Properties and geometry -----------------------------------------------------------------

CV_BUILTIN(RGB) {
  // Red sits in the lowest byte, then green, then blue. Each part keeps its low 8 bits, so 256
  // counts as 0; RGB(255, 128, 0) is 33023.
  return NewIntResult(int32_t((args[0]->i & 0xFF) | (args[1]->i & 0xFF) << 8 | (args[2]->i & 0xFF) << 16));
}

CV_BUILTIN(ObjectNo) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window || !c.page) return NewIntResult(0);
  return NewIntResult(c.window->ObjectNumber(c.page, StringArg(args, 0)));
}

// The type of the receiving variable, not the property, decides which kind is asked for: 1
// integer, 2 floating point, 3 string. The variable is written only after a nonzero answer, so a
// failed read leaves its old content. Other types give 0 without asking the window.
CV_BUILTIN(GetProp) {
  PlayNODE* node = ObjectArg(args, 0);
  VarVALUE* var = AnyArg(args, 2);
  if (!node || !var || !var->cells || var->nCells < 1) return NewIntResult(0);
  PlayFrameSERVICES* w = Host().window;
  int32_t i = 0;
  double d = 0;
  std::string s;
  int result = 0;
  if (IsIntegerType(var->type)) {
    result = w->GetProperty(node, StringArg(args, 1), 1, &i, &d, &s);
    if (result) var->cells[0].i = i;
  } else if (IsFloatType(var->type)) {
    result = w->GetProperty(node, StringArg(args, 1), 2, &i, &d, &s);
    if (result) var->cells[0].d = d;
  } else if (IsStringType(var->type)) {
    result = w->GetProperty(node, StringArg(args, 1), 3, &i, &d, &s);
    if (result) StoreStringArg(var, s.data(), s.size());
  }
  return NewIntResult(result);
}

CV_BUILTIN(SetProp) {
  PlayNODE* node = ObjectArg(args, 0);
  const VarVALUE* value = AnyArg(args, 2);
  if (!node || !value || !value->cells || value->nCells < 1) return NewIntResult(0);
  PlayFrameSERVICES* w = Host().window;
  const char* name = StringArg(args, 1);
  const int refresh = args[3]->i;
  // Uses the same kind numbers as GetProp, chosen here by the type of the value, and fills the
  // unused value slots with zero or empty text.
  if (IsIntegerType(value->type)) return NewIntResult(w->SetProperty(node, name, 1, value->cells[0].i, 0, {}, refresh));
  if (IsFloatType(value->type)) return NewIntResult(w->SetProperty(node, name, 2, 0, value->cells[0].d, {}, refresh));
  if (IsStringType(value->type)) return NewIntResult(w->SetProperty(node, name, 3, 0, 0, TextOfArg(value), refresh));
  return NewIntResult(0);
}

CV_BUILTIN(GetCenterPos) {
  PlayNODE* node = ObjectArg(args, 0);
  int32_t x = 0, y = 0;
  if (!node || !Host().window->GetCenter(node, &x, &y)) return NewIntResult(0);
  // The stores run in order and stop at the first failure, so y is not attempted when x could not
  // be stored. The status pointer goes along for the store to report through.
  if (!StoreNumberArg(AnyArg(args, 1), x, status) || !StoreNumberArg(AnyArg(args, 2), y, status))
    return NewIntResult(0);
  return NewIntResult(1);
}

CV_BUILTIN(SetCenterPos) {
  PlayNODE* node = ObjectArg(args, 0);
  if (!node) return NewIntResult(0);
  return NewIntResult(Host().window->SetCenter(node, args[1]->i, args[2]->i, args[3]->i) ? 1 : 0);
}

CV_BUILTIN(UpdateChange) {
  if (PlayFrameSERVICES* w = Host().window) w->UpdateChange();
  return NewIntResult(0);
}

CV_BUILTIN(PolyNodeCount) {
  PlayNODE* node = ObjectArg(args, 0);
  const int32_t n = node ? Host().window->PolyNodeCount(node) : 0;
  // A negative count is turned into 0, which keeps a script loop over the points from misreading
  // it.
  return NewIntResult(n > 0 ? n : 0);
}

CV_BUILTIN(GetPolyNode) {
  PlayNODE* node = ObjectArg(args, 0);
  int32_t x = 0, y = 0, curve = 0;
  // The point is fetched into locals first, so the script's variables are touched only when the
  // index was accepted.
  if (!node || !Host().window->GetPolyNode(node, args[1]->i, &x, &y, &curve)) return NewIntResult(0);
  if (!StoreNumberArg(AnyArg(args, 2), x, status) || !StoreNumberArg(AnyArg(args, 3), y, status) ||
      !StoreNumberArg(AnyArg(args, 4), curve, status))
    return NewIntResult(0);
  return NewIntResult(1);
}

CV_BUILTIN(SetPolyNode) {
  PlayNODE* node = ObjectArg(args, 0);
  if (!node) return NewIntResult(0);
  return NewIntResult(
      Host().window->SetPolyNode(node, args[1]->i, args[2]->i, args[3]->i, args[4]->i, args[5]->i) ? 1 : 0);
}

CV_BUILTIN(DeletePolyNode) {
  PlayNODE* node = ObjectArg(args, 0);
  if (!node) return NewIntResult(0);
  return NewIntResult(Host().window->DeletePolyNode(node, args[1]->i, args[2]->i) ? 1 : 0);
}

// Failure here is an empty result instead of the 0 that the other polygon calls return, so the two
// must not be unified without regard to scripts that test it.
CV_BUILTIN(InsertPolyNode) {
  ScriptHostCONTEXT& c = Host();
  if (!c.window || !c.page) return NewEmptyResult();
  PlayNODE* node = ObjectArg(args, 0);
  if (!node || !c.window->InsertPolyNode(node, args[1]->i, args[2]->i, args[3]->i, args[4]->i, args[5]->i))
    return NewEmptyResult();
  return NewIntResult(1);
}

// Built-ins of the player window and the input devices.
#include <string>

#include "script/builtin_args.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/playframe_services.h"

namespace {

// Read from the host context at each call and never kept; null without a player window, so callers
// test it before use.
PlayFrameSERVICES* Window() { return GetScriptHostContext().window; }

// Numbers into the by-reference variables in order; false (status set) at the first that
// cannot take one.
bool StoreAll(VALUE** args, std::initializer_list<int32_t> values, int* status) {
  // The first value goes to args[0]. A refusal ends the loop but undoes nothing: with {10, 20,
  // 300, 200} refused at the second, the first variable already holds 10 and the last two are not
  // touched.
  int i = 0;
  for (int32_t v : values)
    if (!StoreNumberArg(AnyArg(args, i++), v, status)) return false;
  return true;
}

}  // namespace

CV_BUILTIN(GetCaption) {
  PlayFrameSERVICES* w = Window();
  std::string caption = w ? w->GetCaption() : std::string();
  // The limit counts bytes: a caption of 300 bytes comes back as its first 255.
  if (caption.size() > 255) caption.resize(255);
  return NewStringResult(caption.c_str());
}

CV_BUILTIN(SetCaption) {
  PlayFrameSERVICES* w = Window();
  if (!w) return NewEmptyResult();
  w->SetCaption(StringArg(args, 0));
  return NewIntResult(1);
}

CV_BUILTIN(GetWindowPos) {
  PlayFrameSERVICES* w = Window();
  // Without a window the script's four variables keep their values.
  if (!w) return NewEmptyResult();
  int32_t l = 0, t = 0, r = 0, b = 0;
  w->GetWindowRect(&l, &t, &r, &b);
  if (!StoreAll(args, {l, t, r, b}, status)) return NewEmptyResult();
  return NewIntResult(1);
}

CV_BUILTIN(SetWindowPos) {
  PlayFrameSERVICES* w = Window();
  if (!w) return NewEmptyResult();
  w->SetWindowRect(args[0]->i, args[1]->i, args[2]->i, args[3]->i);
  return NewIntResult(1);
}

CV_BUILTIN(GetCursorPos) {
  int32_t x = 0, y = 0;
  // Unlike GetWindowPos, a missing window still writes: both variables become 0.
  if (PlayFrameSERVICES* w = Window()) w->GetCursor(&x, &y);
  // The outcome needs no test, as StoreAll has set the status and the result is empty either way.
  StoreAll(args, {x, y}, status);
  return NewEmptyResult();
}

CV_BUILTIN(SetCursorPos) {
  if (PlayFrameSERVICES* w = Window()) w->SetCursor(args[0]->i, args[1]->i);
  return NewEmptyResult();
}

CV_BUILTIN(GetPlaySize) {
  PlayFrameSERVICES* w = Window();
  if (!w) return NewEmptyResult();
  int32_t width = 0, height = 0;
  w->GetClientSize(&width, &height);
  if (!StoreAll(args, {width, height}, status)) return NewEmptyResult();
  return NewIntResult(1);
}

CV_BUILTIN(GetWindowHandle) {
  PlayFrameSERVICES* w = Window();
  // The handle is cut to 32 bits to fit an INTEGER result.
  return NewIntResult(w ? int32_t(w->WindowHandle()) : 0);
}

CV_BUILTIN(GetLastKey) {
  PlayFrameSERVICES* w = Window();
  return w ? NewIntResult(w->LastKey()) : NewEmptyResult();
}

CV_BUILTIN(IsKeyDown) {
  PlayFrameSERVICES* w = Window();
  return w ? NewIntResult(w->IsKeyDown(args[0]->i) ? 1 : 0) : NewEmptyResult();
}

// ---- Media objects ---------------------------------------------------------------------------

namespace {

// The window and the object of a media built-in; null without window, page or object.
PlayNODE* MediaObject(VALUE** args, int i) {
  // The page is tested as well as the window before the argument is resolved. A node that is not
  // null therefore proves that there is a window, and callers use Window() without testing it
  // again.
  const ScriptHostCONTEXT& c = GetScriptHostContext();
  return c.window && c.page ? ResolveObjectArg(AnyArg(args, i)) : nullptr;
}

// A negative answer of the window becomes the empty result; 0 and above reach the script as they
// are.
VALUE* MediaResult(int result) { return result < 0 ? NewEmptyResult() : NewIntResult(result); }

}  // namespace

CV_BUILTIN(ChangeMediaFile) {
  PlayNODE* node = MediaObject(args, 0);
  return node ? MediaResult(Window()->ChangeMediaFile(node, StringArg(args, 1))) : NewEmptyResult();
}

// The object as ResolveObjectArg gives it, a DOUBLE position included.
CV_BUILTIN(StartPlayMedia) {
  PlayNODE* node = MediaObject(args, 0);
  return node ? MediaResult(Window()->StartPlayMedia(node)) : NewEmptyResult();
}

CV_BUILTIN(EndPlayMedia) {
  const ScriptHostCONTEXT& c = GetScriptHostContext();
  // Ending needs a current action in the context besides the window and page.
  PlayNODE* node = c.action ? MediaObject(args, 0) : nullptr;
  if (!node) return NewEmptyResult();
  ScriptObjectACTION erase;
  erase.code = 112;
  // The media is not stopped by a direct call: an action carrying the object's name is started on
  // the page, and the result is empty in every case.
  erase.objectName = c.window->ObjectName(node);
  c.window->StartObjectAction(c.page, 1, erase);
  return NewEmptyResult();
}

CV_BUILTIN(PauseMedia) {
  PlayNODE* node = MediaObject(args, 0);
  // The flag selects the direction: false pauses, true in ContinueMedia resumes.
  return node ? MediaResult(Window()->PauseMedia(node, false)) : NewEmptyResult();
}

CV_BUILTIN(ContinueMedia) {
  PlayNODE* node = MediaObject(args, 0);
  return node ? MediaResult(Window()->PauseMedia(node, true)) : NewEmptyResult();
}

CV_BUILTIN(GetMediaLength) {
  PlayNODE* node = MediaObject(args, 0);
  double length = 0.0;
  // The length counts only when the window reports success.
  if (!node || !Window()->GetMediaLength(node, &length)) return NewEmptyResult();
  return NewDoubleResult(length);
}

CV_BUILTIN(GetMediaPos) {
  PlayNODE* node = MediaObject(args, 0);
  double position = 0.0;
  if (!node || !Window()->GetMediaPos(node, &position)) return NewEmptyResult();
  return NewDoubleResult(position);
}

CV_BUILTIN(SeekMedia) {
  PlayNODE* node = MediaObject(args, 0);
  // Without an object the answer is the number 0, not the empty result of the other media
  // built-ins.
  return NewIntResult(node ? Window()->SeekMedia(node, args[1]->d) : 0);
}

// Needs the window only: the file is the script's own path, else one in the title's sound
// folder or beside the title.
CV_BUILTIN(PlaySimpleSound) {
  // No page is needed here, so MediaObject is not used.
  PlayFrameSERVICES* w = Window();
  return w ? MediaResult(w->PlaySimpleSound(StringArg(args, 0))) : NewEmptyResult();
}

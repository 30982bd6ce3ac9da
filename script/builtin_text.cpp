// Built-ins of the paragraphs of text frames: argument handling here, the text work in the
// player window, which holds the frames' working copies and the text engine.
#include <string>

#include "script/builtin_args.h"
#include "script/builtins.h"
#include "script/host_context.h"
#include "script/playframe_services.h"

namespace {

// The window and the frame of a text built-in; null without window, page or object.
PlayNODE* TextFrameArg(VALUE** args, int i) {
  const ScriptHostCONTEXT& c = GetScriptHostContext();
  return c.window && c.page ? ResolveObjectArg(AnyArg(args, i)) : nullptr;
}

}  // namespace

CV_BUILTIN(ChangeText) {
  PlayNODE* node = TextFrameArg(args, 0);
  if (!node || args[1]->i < 1 || args[2]->i < 1) return NewIntResult(0);
  return NewIntResult(GetScriptHostContext().window->ChangeText(node, args[1]->i, args[2]->i, args[3]->i,
                                                                 StringArg(args, 4), args[5]->i));
}

CV_BUILTIN(ChangeTextByFormu) {
  PlayNODE* node = TextFrameArg(args, 0);
  if (!node || args[1]->i < 1 || args[2]->i < 1) return NewIntResult(0);
  return NewIntResult(GetScriptHostContext().window->ChangeTextByFormula(node, args[1]->i, args[2]->i, args[3]->i,
                                                                          StringArg(args, 4), args[5]->i));
}

// The paragraph and position are BYREF INTEGERs: both become the match's place, or 0 and 0.
CV_BUILTIN(SearchText) {
  PlayNODE* node = TextFrameArg(args, 0);
  int32_t para = args[1]->i, pos = args[2]->i;
  const bool found = node && GetScriptHostContext().window->SearchText(node, &para, &pos, StringArg(args, 3));
  args[1]->i = found ? para : 0;
  args[2]->i = found ? pos : 0;
  return NewIntResult(found ? 1 : 0);
}

CV_BUILTIN(GetParaText) {
  PlayNODE* node = TextFrameArg(args, 0);
  if (!node) return NewStringResult("");
  const std::string text = GetScriptHostContext().window->GetParaText(node, args[1]->i);
  return NewStringResult(text.data(), text.size());
}

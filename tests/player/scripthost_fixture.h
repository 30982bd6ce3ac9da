#pragma once
// Titles whose scripts run in a headless player window: the title-wide script, button
// programs and object conditions, with PUBLIC variables read back from the window's global
// context and the log (stderr) captured for PRINT lines and message boxes.

#include <string>
#include <vector>

#include "model/uistring.h"
#include "player/events_file.h"
#include "script/basic/globalcontext.h"
#include "script/basic/value.h"
#include "tests/player/interact_fixture.h"

class ScriptHostTest : public InteractTest {
 protected:
  // Plays the title with `titleScript` as its title-wide script and `events` (lines of the
  // events script, times from now) answering its boxes. False when the window is gone.
  bool PlayScripted(titlewriter::TitleBUILDER& title, const std::string& titleScript,
                    const std::string& events = "") {
    title.Document().indexString1 = titleScript;
    SetEvents(events);
    return PlayBuilt(title);
  }

  // Plays the built title (its files in `folder`) in a 400x300 window for 100 ms. False when
  // it did not start or its window is gone.
  bool PlayBuilt(titlewriter::TitleBUILDER& title, const std::string& folder = "") {
    SetWindow(title, 400, 300, title.Settings().WindowsStyle->DefBackColor);
    std::unique_ptr<CorvaneDoc> doc = OpenBuilt(title, folder);
    if (!doc) return false;
    PlayFRAME* frame = PlayerTest::Play(std::move(doc));
    if (frame_) window_ = frame_->Window();
    if (!frame) return false;
    RunFor(100);
    return Alive();
  }

  void SetEvents(const std::string& events) {
    if (events.empty()) return;
    std::vector<platform::ScriptedEvent> parsed;
    std::string error;
    ASSERT_TRUE(cvplayer::ParseEvents(events, &parsed, &error)) << error;
    platform::SetEventScript(parsed, GetTickCount());
  }

  // False once the window has been destroyed (the frame goes with it).
  bool Alive() {
    if (window_ && IsWindow(window_)) return true;
    frame_ = nullptr;
    return false;
  }

  GlobalVARIABLE* Public(const char* name) const {
    const int i = frame_->script.globalContext->LookupVaribal(name);
    return i < 0 ? nullptr : frame_->script.globalContext->vars[size_t(i)];
  }
  int32_t PublicInt(const char* name) const {
    GlobalVARIABLE* v = Public(name);
    return v && v->var.cells && IsIntegerType(v->var.type) ? v->var.cells[0].i : -999999;
  }
  std::string PublicString(const char* name) const {
    GlobalVARIABLE* v = Public(name);
    return v && v->var.cells && v->var.type == TYPE_STRING && v->var.cells[0].s ? v->var.cells[0].s : "?";
  }

  // A filled box whose left-button press runs `program` (and then links to the probe `probe`
  // when one is named).
  static ObjectNODE& AddButton(titlewriter::TitleBUILDER& title, PageNODE& page, const std::string& name,
                               RECT box, const std::string& program, const std::string& probe = "") {
    auto action = probe.empty() ? std::make_unique<FeedbackSCRIPT>() : Probe(probe);
    action->ProgramText = program;
    ObjectNODE& o = AddShown(title, page, name, kClassShapeRECT, Box(box.left, box.top, box.right, box.bottom, true));
    o.script->LBDown.reset(action.release());
    return o;
  }

  // The press action of the object `name` in the node's working copy (the one that runs).
  FeedbackSCRIPT* PressAction(const std::string& name) const {
    PlayNODE* n = NodeNamed(name);
    return n && n->Script() ? n->Script()->LBDown.get() : nullptr;
  }

  // A click, then long enough that the next one is no double click.
  void Press(POINT client) {
    Click(client);
    RunFor(600);
  }

  static size_t Count(const std::string& log, const std::string& part) {
    size_t n = 0;
    for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
  }
  static bool Contains(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

  HWND window_ = nullptr;
};

#pragma once
// Headless walkthroughs of titles built by the title writer: a player window on the virtual
// clock, input fed through the platform as a user would give it, and probe actions whose link
// asks to start a program named after the action, so the player records which action ran.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/actions.h"
#include "model/corvanedoc.h"
#include "model/titlefile.h"
#include "platform/backends/headless/backend_headless.h"
#include "platform/win/scripted_input.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "platform/win/winframes.h"
#include "platform/win/wininput.h"
#include "player/corvaneapp.h"
#include "player/playframe.h"
#include "shapes/fillstruct.h"
#include "media/imagecache.h"
#include "shapes/shape_classes.h"
#include "shapes/shape_media.h"
#include "shapes/shaperect.h"
#include "tests/player/player_fixture.h"
#include "tools/titlewriter/titlewriter.h"

class InteractTest : public PlayerTest {
 protected:
  // Writes the title, opens it and plays it from its first page; the window is 400 x 300.
  PlayFRAME* Play(titlewriter::TitleBUILDER& title) {
    SetWindow(title, 400, 300, title.Settings().WindowsStyle->DefBackColor);
    std::unique_ptr<CorvaneDoc> doc = OpenBuilt(title);
    if (!doc) return nullptr;
    PlayFRAME* frame = PlayerTest::Play(std::move(doc));
    if (frame) RunFor(100);
    return frame;
  }

  POINT Screen(POINT client) const {
    ClientToScreen(frame_->Window(), &client);
    return client;
  }
  void MoveTo(POINT client) {
    platform::InputMouseMove(Screen(client));
    RunFor(30);
  }
  void Click(POINT client) {
    platform::InputMouseMove(Screen(client));
    platform::InputMouseButton(platform::MouseButton::Left, true, Screen(client));
    platform::InputMouseButton(platform::MouseButton::Left, false, Screen(client));
    RunFor(40);
  }
  void Key(UINT vk, bool down) {
    platform::InputKey(vk, down);
    RunFor(30);
  }

  // The actions that ran since the last call, by probe name.
  std::vector<std::string> Ran() {
    std::vector<std::string> names;
    for (const std::string& r : frame_->actions.externalRequests) {
      const size_t a = r.find('"'), b = r.rfind('"');
      names.push_back(a != std::string::npos && b > a ? r.substr(a + 1, b - a - 1) : r);
    }
    frame_->actions.externalRequests.clear();
    return names;
  }

  // The names of the open pages, root list first, sub-pages after their page.
  std::vector<std::string> OpenPageNames() const {
    std::vector<std::string> names;
    Collect(frame_->pages.open, &names);
    return names;
  }
  static void Collect(const PlayPageLIST& list, std::vector<std::string>* out) {
    for (PlayPAGE* p = list.First(); p; p = PlayPageLIST::Next(p)) {
      out->push_back(p->pageNode ? p->pageNode->name : "?");
      Collect(p->subPages, out);
    }
  }

  PlayNODE* NodeNamed(const std::string& name) const {
    for (PlayNODE* n = frame_->nodes.objects.First(); n; n = PlayLIST::Next(n))
      if (n->object && n->object->name == name) return n;
    return nullptr;
  }

};

// An action whose link asks to start a program called `name` (the player only records it).
inline std::unique_ptr<FeedbackSCRIPT> Probe(const std::string& name) {
  auto action = std::make_unique<FeedbackSCRIPT>();
  action->LinkScript.reset(new LinkSCRIPT);
  action->LinkScript->Type = 11;
  action->LinkScript->ProgramName = name;
  return action;
}

inline std::unique_ptr<FeedbackSCRIPT> LinkAction(int32_t type, const std::string& pageName = "",
                                                  int32_t gotoState = 0) {
  auto action = std::make_unique<FeedbackSCRIPT>();
  action->LinkScript.reset(new LinkSCRIPT);
  action->LinkScript->Type = type;
  action->LinkScript->PageName = pageName;
  action->LinkScript->GotoState = gotoState;
  return action;
}

// A rectangle in pixels, filled (so it stops clicks) or not (so clicks pass through it).
inline std::unique_ptr<ShapeRECT> Box(int l, int t, int r, int b, bool filled) {
  auto s = std::make_unique<ShapeRECT>();
  s->Left = l * 8;
  s->Top = t * 8;
  s->Right = r * 8;
  s->Bottom = b * 8;
  s->Fill->Type = filled ? kFillSolid : kFillNone;
  return s;
}

inline ObjectNODE& AddShown(titlewriter::TitleBUILDER& title, LayoutOBJECT& page, const std::string& name,
                            uint16_t code, std::unique_ptr<ScriptBASE> shape) {
  ObjectNODE& node = title.AddObject(page, name, code, std::move(shape));
  node.visibilityMask = 0xFFFFFFFF;
  return node;
}

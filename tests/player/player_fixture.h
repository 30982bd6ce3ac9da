#pragma once
// A fresh headless platform with the player's start-up hooks, titles built by the title writer
// and opened from memory, and a player window run for a while on the virtual clock.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/associations.h"
#include "platform/process.h"

#include "model/corvanedoc.h"
#include "model/titlefile.h"
#include "platform/backends/headless/backend_headless.h"
#include "platform/win/scripted_input.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "platform/win/wininput.h"
#include "platform/win/winframes.h"
#include "player/corvaneapp.h"
#include "player/playframe.h"
#include "media/imagecache.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"
#include "shapes/shape_media.h"
#include "tools/titlewriter/titlewriter.h"

class PlayerTest : public ::testing::Test {
 protected:
  explicit PlayerTest(uint32_t clockStart = platform::kHeadlessClockStartMs) : backend_(SIZE{800, 600}, clockStart) {}

  void SetUp() override {
    platform::SetBackend(&backend_);
    Reset();
    RegisterShapeClasses();
    RegisterTextClasses();
    platform::SetIdleHandler([](LONG count) { return BOOL(CorvaneApp::OnIdle(count)); });
    // Titles under test start no program of this machine and read no desktop association.
    platform::SetProcessStarter([](const std::vector<std::string>&, bool) { return false; });
    platform::SetClassRegistry(&noAssociations_);
  }
  void TearDown() override {
    if (frame_ && IsWindow(frame_->Window())) DestroyWindow(frame_->Window());
    frame_ = nullptr;
    EmptyImageCaches();
    Reset();
    platform::SetIdleHandler(nullptr);
    platform::SetBackend(nullptr);
    platform::SetProcessStarter(nullptr);
    platform::SetClassRegistry(nullptr);
  }
  static void Reset() {
    platform::ResetWindowsForTests();
    platform::ResetQueueForTests();
    platform::ResetInputForTests();
    platform::ResetFramesForTests();
    platform::ClearEventScript();
  }

  // Opens the title as the player would a runtime file.
  static std::unique_ptr<CorvaneDoc> OpenBuilt(titlewriter::TitleBUILDER& title, const std::string& folder = "") {
    std::vector<uint8_t> bytes = title.RuntimeBytes();
    auto doc = std::make_unique<CorvaneDoc>();
    if (!doc->OpenRuntimeFiles(std::make_unique<MemoryFILE>(bytes), std::make_unique<MemoryFILE>(bytes), folder))
      return nullptr;
    return doc;
  }

  // A started player window owning the document; null when it did not start.
  PlayFRAME* Play(std::unique_ptr<CorvaneDoc> doc) {
    auto* frame = PlayFRAME::CreateObject();
    if (!frame->CreatePlayWindow(nullptr, doc.get(), 1, nullptr, nullptr)) {
      delete frame;
      return nullptr;
    }
    doc.release();
    frame_ = frame;
    if (!frame->StartTitle(nullptr, 0)) return nullptr;
    return frame;
  }

  // Runs the message loop on the virtual clock.
  static void RunFor(uint32_t ms) { CorvaneApp::PumpMessagesFor(GetTickCount(), ms); }

  platform::Pixel32 ClientPixel(int x, int y) const {
    platform::Surface* s = platform::GetWindowSurface(frame_->Window());
    return s ? s->at(x, y) : 0xDEADBEEF;
  }

  platform::HeadlessBackend backend_;
  const std::map<std::string, std::string> noAssociations_;
  PlayFRAME* frame_ = nullptr;
};

template <class T>
std::unique_ptr<T> BoxShape(int l, int t, int r, int b) {
  auto s = std::make_unique<T>();
  s->Left = l * 8;
  s->Top = t * 8;
  s->Right = r * 8;
  s->Bottom = b * 8;
  return s;
}

// A title whose window style asks for a client area of w x h at the screen's centre.
inline void SetWindow(titlewriter::TitleBUILDER& title, int w, int h, COLORREF back) {
  WindowSTYLE& ws = *title.Settings().WindowsStyle;
  ws.SizeOption = 1;
  ws.InitCX = w;
  ws.InitCY = h;
  ws.HasCaption = 0;
  ws.DefBackColor = int32_t(back);
}

inline ObjectNODE& AddShown(titlewriter::TitleBUILDER& title, PageNODE& page, const std::string& name, uint16_t code,
                            std::unique_ptr<ScriptBASE> shape) {
  ObjectNODE& node = title.AddObject(page, name, code, std::move(shape));
  node.visibilityMask = 0xFFFFFFFF;
  return node;
}

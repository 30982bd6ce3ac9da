// The FLC and GIF animation devices on the headless clock: slots, play to the end with its one
// end notice, frame notices, seeks, status, and the faults of the timer step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/flcdevice.h"
#include "media/gifdevice.h"
#include "platform/backends/headless/backend_headless.h"
#include "platform/win/win.h"
#include "tests/media/flicwriter.h"
#include "tests/media/gifwriter.h"

namespace {

struct NOTICE {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// NotifyProc appends in order of arrival, so back() is the latest notice. It is global because a
// window procedure has no access to the fixture, and SetUp empties it for each test.
std::vector<NOTICE> g_notices;
// Set by a test: the slot the notify window closes when a frame notice comes.
int g_closeOnFrame = -1;

// The notice is recorded before the slot is closed, so the frame notice that triggers the close
// still counts. Resetting g_closeOnFrame makes the close happen once, not again on a later frame.
LRESULT NotifyProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MM_MCINOTIFY || message == WM_ANIM_FRAME) {
    g_notices.push_back({message, wParam, lParam});
    if (message == WM_ANIM_FRAME && g_closeOnFrame >= 0) {
      mciFlcClose(g_closeOnFrame);
      g_closeOnFrame = -1;
    }
    return 0;
  }
  return DefWindowProc(w, message, wParam, lParam);
}

class AnimDeviceTest : public testing::Test {
 protected:
  AnimDeviceTest() : backend_(SIZE{320, 240}) {}
  void SetUp() override {
    platform::SetBackend(&backend_);
    platform::ResetWindowsForTests();
    platform::ResetQueueForTests();
    WNDCLASS wc{};
    wc.lpfnWndProc = NotifyProc;
    wc.lpszClassName = "anim_notify";
    RegisterClass(&wc);
    notify_ = CreateWindowEx(0, "anim_notify", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_notices.clear();
    // A test whose frame notice never came would leave its slot number here and close a slot in
    // the next test.
    g_closeOnFrame = -1;
  }
  void TearDown() override {
    // The slots outlive a test, and SlotsAndOpenErrors expects them handed out from 0, so every
    // one is closed here. Closing a slot that is not open only returns an error, which is ignored.
    for (int i = 0; i < kAnimSlots; ++i) {
      mciFlcClose(i);
      mciGifClose(i);
    }
    for (const std::string& p : paths_) std::remove(p.c_str());
    platform::ResetWindowsForTests();
    platform::ResetQueueForTests();
    // backend_ is destroyed with the fixture, so the platform must not keep a pointer to it.
    platform::SetBackend(nullptr);
  }
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's files. TearDown removes each path recorded here.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = testing::TempDir() + "cv_anim_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    paths_.push_back(path);
    return path;
  }
  // Ten frames of 4x2 at 40 ms, each a new flat colour index, and the ring frame.
  std::string TenFrameFlc(const std::vector<flictest::Bytes>& damagedFrame = {}) {
    using namespace flictest;
    std::vector<Rgb> colours(16, Rgb{1, 2, 3});
    std::vector<Bytes> body;
    Image prev{4, 2, Bytes(8, 0)};
    for (int i = 0; i < 10; ++i) {
      Image im{4, 2, Bytes(8, uint8_t(i + 1))};
      if (i == 0) body.push_back(Frame({ColourChunk({{0, colours}}, false), LiteralChunk(im)}));
      else if (i == 5 && !damagedFrame.empty()) body.push_back(Frame(damagedFrame));
      else body.push_back(Frame({DeltaFlcChunk(prev, im)}));
      // prev follows the intended image even when damagedFrame took the place of frame 5, so the
      // later deltas do not depend on the damage.
      prev = im;
    }
    // Going from colour 10 back to 1 makes this eleventh frame equal to frame 0. The header still
    // says 10 frames.
    body.push_back(Frame({DeltaFlcChunk(prev, Image{4, 2, Bytes(8, 1)})}));
    return Write("ten.flc", File(false, 4, 2, 40, 10, body));
  }
  // Advances the clock in steps of `stepMs`, running one idle step each time.
  void Run(int steps, uint32_t stepMs, void (*idle)()) {
    for (int i = 0; i < steps; ++i) {
      backend_.SetClock(GetTickCount() + stepMs);
      // The queue is drained after each idle step, so a notice posted by the step is in g_notices
      // before the next step and before Run returns.
      idle();
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
  }
  // The default wParam, all bits set, means any value, so a notice that really carries that value
  // cannot be counted on its own.
  int Count(UINT message, WPARAM wParam = ~WPARAM(0)) const {
    int n = 0;
    for (const NOTICE& k : g_notices) n += k.message == message && (wParam == ~WPARAM(0) || k.wParam == wParam);
    return n;
  }

  platform::HeadlessBackend backend_;
  HWND notify_ = nullptr;
  std::vector<std::string> paths_;
};

TEST_F(AnimDeviceTest, SlotsAndOpenErrors) {
  const std::string path = TenFrameFlc();
  int slot = -1;
  for (int i = 0; i < kAnimSlots; ++i) {
    ASSERT_EQ(mciFlcOpen(path.c_str(), kAnimWait, WS_CHILD, nullptr, -1, &slot), 0);
    EXPECT_EQ(slot, i);
  }
  EXPECT_EQ(mciFlcOpen(path.c_str(), kAnimWait, WS_CHILD, nullptr, -1, &slot), kAnimErrorDeviceNotReady);
  // The second close shows that a freed slot is invalid. It also leaves a slot free, so the open
  // of x.flc below fails for its content and not for want of a slot.
  ASSERT_EQ(mciFlcClose(3), 0);
  EXPECT_EQ(mciFlcClose(3), kAnimErrorInvalidDevice);
  EXPECT_EQ(mciFlcStatus(20, kAnimStatusLength, &slot), kAnimErrorInvalidDevice);
  flictest::Bytes notFlic = flictest::File(false, 4, 2, 40, 1, {});
  // Byte 4 is the low byte of the FLIC type word, 0x11 for FLI and 0x12 for FLC. The FLC device
  // reports the wrong type as file not found, while the GIF device below tells a bad file from a
  // missing one.
  notFlic[4] = 0x13;
  EXPECT_EQ(mciFlcOpen(Write("x.flc", notFlic).c_str(), kAnimWait, 0, nullptr, -1, &slot), kAnimErrorFileNotFound);
  EXPECT_EQ(mciGifOpen(Write("x.gif", giftest::Join({giftest::Header(2, 2, {0, 0, 0}, 0, "GIF88a")})).c_str(),
                       kAnimWait, 0, nullptr, -1, &slot),
            kAnimErrorInvalidFile);
  EXPECT_EQ(mciGifOpen((path + ".missing").c_str(), kAnimWait, 0, nullptr, -1, &slot), kAnimErrorFileNotFound);
}

TEST_F(AnimDeviceTest, FlcPlaysToTheRingFrameWithOneEndNotice) {
  int slot = -1;
  ASSERT_EQ(mciFlcOpen(TenFrameFlc().c_str(), kAnimWait, WS_CHILD, nullptr, -1, &slot), 0);
  int32_t value = 0;
  ASSERT_EQ(mciFlcStatus(slot, kAnimStatusLength, &value), 0);
  // Ten frames and the ring frame.
  EXPECT_EQ(value, 11);
  EXPECT_EQ(mciFlcSeek(slot, 0, 0x10), kAnimErrorUnrecognizedCommand);
  EXPECT_EQ(mciFlcSeek(slot, -1, kAnimTo), kAnimErrorOutOfRange);
  ASSERT_EQ(mciFlcPlay(slot, 0, 0, kAnimNotify, notify_), 0);
  // No message has been dispatched since the play call, so the frame notice must arrive from
  // within mciFlcPlay.
  EXPECT_EQ(Count(WM_ANIM_FRAME), 1);  // the first frame
  ASSERT_EQ(mciFlcStatus(slot, kAnimStatusMode, &value), 0);
  EXPECT_EQ(value, int32_t(kAnimModePlay));
  // 41 ms is just over the 40 ms delay, so each step shows one frame. Play showed frame 0, four
  // steps lead to frame 4, and frame i holds colour i + 1, hence 5.
  Run(4, 41, OnFlcIdle);
  EXPECT_EQ(FlcReaderOf(slot)->pixels[0], 5);  // one frame per 40 ms
  // Six steps reach the ring frame at index 10. The others run past the end and must not add a
  // second end notice.
  Run(20, 41, OnFlcIdle);
  EXPECT_EQ(Count(MM_MCINOTIFY, kAnimNotifySuccessful), 1);
  EXPECT_EQ(g_notices.back().lParam, LPARAM(kFlcDeviceBase + slot));
  EXPECT_EQ(FlcReaderOf(slot)->pixels[0], 1);  // the ring frame equals frame 0
  ASSERT_EQ(mciFlcStatus(slot, kAnimStatusMode, &value), 0);
  EXPECT_EQ(value, int32_t(kAnimModeStop));
  // Scaling the speed to 200% halves the delay.
  ASSERT_EQ(mciFlcScaleSpeed(slot, 200), 0);
  EXPECT_EQ(FlcReaderOf(slot)->frameDelayMs, 20u);
  // The reader stands on the ring frame, so this seek goes backwards. Frames after the first are
  // deltas, so colour 4 shows that the picture was rebuilt correctly for frame 3.
  ASSERT_EQ(mciFlcSeek(slot, 3, kAnimTo), 0);
  EXPECT_EQ(FlcReaderOf(slot)->pixels[0], 4);
}

// A frame that cannot be decoded stops the slot: one failure notice, not one every step.
TEST_F(AnimDeviceTest, FlcDecodeFailureStopsTheSlot) {
  int slot = -1;
  // The chunk replaces frame 5, so frames 0 to 4 decode and the failure comes in an idle step, not
  // in open or play.
  const std::string path = TenFrameFlc({flictest::Chunk(99, {1})});
  ASSERT_EQ(mciFlcOpen(path.c_str(), kAnimWait, WS_CHILD, nullptr, -1, &slot), 0);
  ASSERT_EQ(mciFlcPlay(slot, 0, 0, kAnimNotify, notify_), 0);
  Run(30, 41, OnFlcIdle);
  EXPECT_EQ(Count(MM_MCINOTIFY, kAnimNotifyFailure), 1);
  // The total is 1 as well, so no successful end notice accompanies the failure.
  EXPECT_EQ(Count(MM_MCINOTIFY), 1);
  int32_t mode = 0;
  ASSERT_EQ(mciFlcStatus(slot, kAnimStatusMode, &mode), 0);
  EXPECT_EQ(mode, int32_t(kAnimModeStop));
}

// The notify window closes the slot while it handles 0x4C8: the step must not touch it after.
TEST_F(AnimDeviceTest, FlcSlotClosedByTheFrameNotice) {
  int slot = -1;
  ASSERT_EQ(mciFlcOpen(TenFrameFlc().c_str(), kAnimWait, WS_CHILD, nullptr, -1, &slot), 0);
  ASSERT_EQ(mciFlcPlay(slot, 0, 0, kAnimNotify, notify_), 0);
  // Set only after play, because play sends a frame notice itself and would otherwise lose its
  // slot during the call.
  g_closeOnFrame = slot;
  // The first step closes the slot, and the other two run with the slot empty.
  Run(3, 41, OnFlcIdle);
  EXPECT_EQ(FlcReaderOf(slot), nullptr);
}

// mciFlcUpdate draws nothing before the first palette chunk; after it the frame is drawn.
TEST_F(AnimDeviceTest, FlcUpdateWaitsForThePalette) {
  using namespace flictest;
  std::vector<Rgb> colours(4, Rgb{0, 0, 0});
  colours[2] = Rgb{10, 200, 30};
  // The first frame has pixels of index 2 but no palette, and the second has a palette but no
  // pixels.
  const std::string path = Write("pal.flc", File(false, 4, 2, 40, 2,
                                                 {Frame({LiteralChunk(Image{4, 2, Bytes(8, 2)})}),
                                                  Frame({ColourChunk({{0, colours}}, false)})}));
  int slot = -1;
  ASSERT_EQ(mciFlcOpen(path.c_str(), kAnimWait, WS_CHILD, nullptr, -1, &slot), 0);
  ASSERT_EQ(mciFlcPlay(slot, 0, 0, 0, nullptr), 0);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // White tells "not drawn" from "drawn with black", which a drawing without a palette could give.
  PatBlt(dc, 0, 0, 8, 8, WHITENESS);
  const RECT clip{0, 0, 8, 8};
  ASSERT_EQ(mciFlcUpdate(slot, dc, &clip), 0);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  RECT r{};
  // Stepping the reader directly needs neither the clock nor an idle step. The pixels keep index
  // 2, which now has the colour (10, 200, 30).
  ASSERT_EQ(flcNextFrame(FlcReaderOf(slot), 0, &r), kFlcOk);
  ASSERT_EQ(mciFlcUpdate(slot, dc, &clip), 0);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(10, 200, 30));
  // GDI does not delete a bitmap that is still selected into a DC.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

TEST_F(AnimDeviceTest, GifPlaysOnceThroughWithOneEndNotice) {
  using namespace giftest;
  const std::vector<uint8_t> colours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const std::string path =
      Write("three.gif", Join({Header(3, 2, colours), GraphicControl(1, 10), Image({0, 0, 3, 2, Bytes(6, 1)}),
                               GraphicControl(1, 10), Image({0, 0, 3, 2, Bytes(6, 2)}), GraphicControl(1, 10),
                               Image({0, 0, 3, 2, Bytes(6, 3)})}));
  int slot = -1;
  ASSERT_EQ(mciGifOpen(path.c_str(), kAnimWait, WS_CHILD, nullptr, -1, &slot), 0);
  int32_t value = -1;
  ASSERT_EQ(mciGifStatus(slot, kAnimStatusLength, &value), 0);
  // Three images, yet the length is 1 and the position 0: the GIF device does not report single
  // frames.
  EXPECT_EQ(value, 1);
  ASSERT_EQ(mciGifStatus(slot, kAnimStatusPosition, &value), 0);
  EXPECT_EQ(value, 0);
  // The range 5 to 9 is accepted although there are only three images, and play still starts at
  // the first.
  ASSERT_EQ(mciGifPlay(slot, 5, 9, kAnimNotify | kAnimFrom | kAnimTo, notify_), 0);
  EXPECT_EQ(GifReaderOf(slot)->Pixels()[0], 1);
  // GIF delays are in hundredths of a second, so 10 is 100 ms. Two steps make 120 ms, enough for
  // one change of image.
  Run(2, 60, OnGifIdle);
  EXPECT_EQ(GifReaderOf(slot)->Pixels()[0], 2);
  Run(20, 60, OnGifIdle);
  EXPECT_EQ(GifReaderOf(slot)->Pixels()[0], 3);
  EXPECT_EQ(Count(MM_MCINOTIFY, kAnimNotifySuccessful), 1);
  EXPECT_EQ(g_notices.back().lParam, LPARAM(kGifDeviceBase + slot));
  // The target 2 does not select the third image: the seek goes back to the first.
  ASSERT_EQ(mciGifSeek(slot, 2, kAnimTo), 0);
  EXPECT_EQ(GifReaderOf(slot)->Pixels()[0], 1);
}

}  // namespace

// An MP3 sound started to play and wait: the MP3 library has no waiting play of its own, so the
// layer waits for its end notice; the caller's own messages stay queued.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "media/medialayer.h"
#include "platform/win/win.h"

namespace {

TEST(MediaMp3, APlayThatWaitsReturnsAtTheSoundsEnd) {
  const std::string base = ::testing::TempDir() + "cv_mp3wait_" + std::to_string(getpid());
  const std::string wav = base + ".wav", mp3 = base + ".mp3";
  if (std::system(("ffmpeg -v error -y -f lavfi -i 'sine=frequency=500:sample_rate=44100:duration=0.6' -ac 2 '" + wav +
                   "'").c_str()) != 0)
    GTEST_SKIP() << "ffmpeg could not make the test sound";
  if (std::system(("lame --quiet -b 128 '" + wav + "' '" + mp3 + "'").c_str()) != 0) GTEST_SKIP() << "lame is missing";
  PostMessage(nullptr, WM_USER + 3, 0, 0);
  const DWORD start = GetTickCount();
  const int32_t id = MediaStartSoundFile(nullptr, mp3, 0, 0, kMciWait);
  const DWORD waited = GetTickCount() - start;
  EXPECT_GE(id, 0xC000);
  EXPECT_GE(waited, 550u);
  EXPECT_LT(waited, 2000u);
  EXPECT_GE(MediaGetSoundPos(id), 5);  // tenths: at its end
  MediaCloseSound(id);
  MSG msg;
  EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
  std::remove(wav.c_str());
  std::remove(mp3.c_str());
}

}  // namespace

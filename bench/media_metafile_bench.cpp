// Replaying a Windows metafile of 10,000 records into a 1000x1000 picture, against libwmf's
// wmf2gd on the same file in the same run. Both sides do the same work: read the file, play it,
// write the picture of 1000 x 1000 as PNG (wmf2gd as a process, so its start is part of its
// time).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_timing.h"
#include "media/wmffile.h"
#include "platform/gdi/memorydc.h"
#include "platform/surface.h"
#include "tests/media/wmfwriter.h"

namespace {

constexpr int kSide = 1000;
constexpr int kRecords = 10000;

// Filled rectangles, ellipses and polygons and outlined lines in changing colours, with a brush
// made, selected and deleted every few shapes.
std::vector<uint8_t> MakeMetafile() {
  WmfWRITER w;
  w.WindowOrg(0, 0);
  w.WindowExt(kSide, kSide);
  w.Pen(0, 1, 0x202020);
  w.Select(0);
  int records = 4;
  uint32_t seed = 7;
  auto next = [&](int range) {
    seed = seed * 1103515245 + 12345;
    return int((seed >> 8) % uint32_t(range));
  };
  while (records + 4 <= kRecords) {
    w.Brush(0, uint32_t(next(0xFFFFFF)));
    w.Select(1);
    records += 2;
    for (int k = 0; k < 6 && records + 2 < kRecords; ++k, ++records) {
      const int x = next(kSide - 60), y = next(kSide - 60), s = 10 + next(50);
      switch (k % 4) {
        case 0: w.Rect(x, y, x + s, y + s); break;
        case 1: w.EllipseBox(x, y, x + s, y + s); break;
        case 2: w.Poly(0x0324, {{x, y}, {x + s, y + s / 3}, {x + s / 2, y + s}, {x, y + s / 2}}); break;
        default: w.Poly(0x0325, {{x, y}, {x + s, y}, {x + s, y + s}}); break;
      }
    }
    w.Delete(1);
    ++records;
  }
  return w.Placeable(2, 0, 0, kSide, kSide, 72);
}

}  // namespace

int main() {
  const std::string dir = std::filesystem::temp_directory_path() / ("cv_wmf_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string wmf = dir + "/picture.wmf", ours = dir + "/ours.png", peer = dir + "/peer.png";
  const std::vector<uint8_t> bytes = MakeMetafile();
  std::ofstream(wmf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  const double oursMs = BestMs(5, [&] {
    CWmfFile file;
    if (!file.Open(wmf)) std::abort();
    HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
    {
      MemoryDC dc(nullptr, bitmap);
      PatBlt(dc, 0, 0, kSide, kSide, WHITENESS);
      const RECT target{0, 0, kSide, kSide};
      file.Play(dc, &target, false);
    }
    platform::SavePng(platform::BitmapToSurface(bitmap), ours);
    DeleteObject(bitmap);
  });
  double peerMs = 0;
  // wmf2gd draws at a size of its own (512 pixels here) unless it is told the size: both
  // pictures are 1000 x 1000.
  const std::string side = std::to_string(kSide);
  const bool havePeer = std::system("command -v wmf2gd >/dev/null 2>&1") == 0;
  if (havePeer)
    peerMs = BestMs(5, [&] {
      if (std::system(("wmf2gd -t png --maxwidth=" + side + " --maxheight=" + side + " --maxsize -o " + peer + " " + wmf +
                       " >/dev/null 2>&1")
                          .c_str()) != 0)
        std::abort();
    });
  platform::Surface peerPicture;
  if (havePeer && (!platform::LoadPng(peer, &peerPicture) || peerPicture.width() != kSide || peerPicture.height() != kSide)) {
    std::fprintf(stderr, "wmf2gd did not draw the picture at %d x %d\n", kSide, kSide);
    return 1;
  }
  std::fprintf(stderr, "metafile of %zu bytes, %d records\n", bytes.size(), kRecords);
  std::printf("bench wmf_replay_10k ratio=%.3f ours=%.1fms peer=wmf2gd:%.1fms\n",
              havePeer && oursMs > 0 ? peerMs / oursMs : 0.0, oursMs, peerMs);
  std::filesystem::remove_all(dir);
  return 0;
}

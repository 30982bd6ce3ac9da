// The player's repaint of a whole 800 x 600 page (50 mixed shapes and two pictures) through the
// back buffer, against a memcpy of the same frame; and the cost of one idle tick with 500 nodes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/bench_timing.h"
#include "examples/demo_pictures.h"
#include "model/corvanedoc.h"
#include "model/titlefile.h"
#include "platform/backends/headless/backend_headless.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "player/corvaneapp.h"
#include "player/playframe.h"
#include "media/imagecache.h"
#include "shapes/shape_classes.h"
#include "text/text_objects.h"
#include "shapes/shape_lines.h"
#include "shapes/shape_media.h"
#include "shapes/shape_round.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

// Builds a title in memory, plays it in a window on the headless backend and times the frame's own
// methods. MakeTitle lays out the page and opens it as a document; PLAYER writes the bitmaps,
// gives the document to a PlayFRAME and starts it; the benchmarks then call PaintRect or OnTick
// directly. PLAYER's destructor resets the backend, windows and queue, so each benchmark starts
// afresh.
constexpr int kW = 800, kH = 600;

template <class T>
std::unique_ptr<T> Box(int l, int t, int r, int b) {
  // Callers pass whole pixels, while shapes hold eighths of a pixel: a right edge of 75 is stored
  // as 600.
  auto s = std::make_unique<T>();
  s->Left = l * 8;
  s->Top = t * 8;
  s->Right = r * 8;
  s->Bottom = b * 8;
  return s;
}

void AddShown(titlewriter::TitleBUILDER& title, PageNODE& page, const std::string& name, uint16_t code,
              std::unique_ptr<ScriptBASE> shape) {
  title.AddObject(page, name, code, std::move(shape)).visibilityMask = 0xFFFFFFFF;
}

// 50 mixed shapes and two pictures, or `count` small frames for the idle tick.
std::unique_ptr<CorvaneDoc> MakeTitle(const std::string& folder, int idleNodes) {
  titlewriter::TitleBUILDER title;
  WindowSTYLE& ws = *title.Settings().WindowsStyle;
  ws.SizeOption = 1;
  ws.HasCaption = 0;
  ws.InitCX = kW;
  ws.InitCY = kH;
  PageNODE& page = title.AddPage("Bench");
  if (idleNodes > 0) {
    for (int i = 0; i < idleNodes; ++i) {
      // 25 frames to a row, 32 pixels apart, with rows 30 apart. Of 500 nodes the last, i = 499,
      // starts at (768, 570) and ends at (796, 596), just inside the window.
      const int x = (i % 25) * 32, y = (i / 25) * 30;
      AddShown(title, page, "F" + std::to_string(i), kClassObjectFRAME, Box<ObjectFRAME>(x, y, x + 28, y + 26));
    }
  } else {
    const int fills[] = {kFillSolid, kFillPattern, kFillLinear, kFillRadial, kFillNone};
    for (int i = 0; i < 50; ++i) {
      // Ten columns by five rows of 80 x 90 cells, starting at 120 to stay clear of the pictures,
      // which end at 110. Shape 49 has its cell at (720, 480).
      const int x = (i % 10) * 80, y = 120 + (i / 10) * 90;
      switch (i % 6) {
        case 0: {
          auto r = Box<ShapeRECT>(x + 5, y + 5, x + 75, y + 80);
          r->Fill->Type = fills[(i / 6) % 5];
          r->Fill->PatternNo = 5;
          AddShown(title, page, "R" + std::to_string(i), kClassShapeRECT, std::move(r));
          break;
        }
        case 1: AddShown(title, page, "E" + std::to_string(i), kClassShapeELLIPSE, Box<ShapeELLIPSE>(x + 5, y + 5, x + 75, y + 80)); break;
        case 2: {
          auto r = Box<ShapeRoundRECT>(x + 5, y + 5, x + 75, y + 80);
          r->Round = 120;
          AddShown(title, page, "Q" + std::to_string(i), kClassShapeRoundRECT, std::move(r));
          break;
        }
        case 3: {
          auto l = std::make_unique<ShapeLINE>();
          l->X1 = (x + 5) * 8;
          l->Y1 = (y + 5) * 8;
          l->X2 = (x + 75) * 8;
          l->Y2 = (y + 80) * 8;
          AddShown(title, page, "L" + std::to_string(i), kClassShapeLINE, std::move(l));
          break;
        }
        case 4: {
          auto b = Box<ShapeBUTTON>(x + 5, y + 20, x + 75, y + 50);
          b->Caption = "Go";
          AddShown(title, page, "B" + std::to_string(i), kClassShapeBUTTON, std::move(b));
          break;
        }
        default: AddShown(title, page, "M" + std::to_string(i), kClassObjectFRAME, Box<ObjectFRAME>(x + 5, y + 5, x + 75, y + 80)); break;
      }
    }
    auto a = Box<ShapeIMAGE>(0, 0, 400, 110);
    a->FileName = "a.bmp";
    AddShown(title, page, "PictureA", kClassShapeIMAGE, std::move(a));
    auto b = Box<ShapeIMAGE>(400, 0, 800, 110);
    b->FileName = "b.bmp";
    b->Transparent = 1;
    AddShown(title, page, "PictureB", kClassShapeIMAGE, std::move(b));
  }
  std::vector<uint8_t> bytes = title.RuntimeBytes();
  auto doc = std::make_unique<CorvaneDoc>();
  // Two readers over the same bytes take the place of files, so the title is not written to disk
  // here. The path still names the folder that holds the two bitmaps.
  if (!doc->OpenRuntimeFiles(std::make_unique<MemoryFILE>(bytes), std::make_unique<MemoryFILE>(bytes),
                             folder + "/bench.cvr"))
    return nullptr;
  return doc;
}

struct PLAYER {
  platform::HeadlessBackend backend{SIZE{kW, kH}};
  PlayFRAME* frame = nullptr;

  explicit PLAYER(int idleNodes) {
    platform::SetBackend(&backend);
    RegisterShapeClasses();
    RegisterTextClasses();
    const std::string folder = std::filesystem::temp_directory_path().string() + "/player_bench";
    std::filesystem::create_directories(folder);
    WriteBmpFile(folder + "/a.bmp", 200, 55, [](int x, int y) { return uint32_t(x * 0x010203 + y * 0x030201) & 0xFFFFFF; });
    // Bit 4 of x ^ y flips every 16 pixels each way, which gives a checkerboard: (0, 0) is
    // coloured, (16, 0) white and (16, 16) coloured again.
    WriteBmpFile(folder + "/b.bmp", 100, 100, [](int x, int y) { return ((x ^ y) & 16) ? 0xFFFFFFu : 0x2040C0u; });
    frame = PlayFRAME::CreateObject();
    std::unique_ptr<CorvaneDoc> doc = MakeTitle(folder, idleNodes);
    // release() ends the unique_ptr's ownership, so from here on nothing in this struct deletes
    // the document.
    frame->CreatePlayWindow(nullptr, doc.release(), 1, nullptr, nullptr);
    frame->StartTitle(nullptr, 0);
    // Messages left over from opening and starting are handled here, before a benchmark begins to
    // time the frame.
    CorvaneApp::PumpMessagesFor(GetTickCount(), 200);
  }
  ~PLAYER() {
    if (frame && IsWindow(frame->Window())) DestroyWindow(frame->Window());
    EmptyImageCaches();
    platform::ResetWindowsForTests();
    platform::ResetQueueForTests();
    // Comes last because destroying the window and the resets above may still need the backend,
    // which is a member and dies after this body.
    platform::SetBackend(nullptr);
  }
};

void BM_FullRepaintVsMemcpy(benchmark::State& state) {
  PLAYER player(0);
  const RECT client = player.frame->ClientRect();
  std::vector<uint32_t> from(size_t(kW) * kH, 0x123456), to(size_t(kW) * kH);
  for (auto _ : state) {
    const double ours = BestMs(10, [&] { player.frame->PaintRect(nullptr, client); });
    const double peer = BestMs(10, [&] {
      std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
      // Nothing reads the copy, so without this the compiler could drop the memcpy altogether.
      benchmark::DoNotOptimize(to.data());
    });
    // The ratio is peer time over ours, so 0.2 ms for memcpy against 4 ms for the repaint prints
    // 0.0500.
    std::printf("bench player_full_repaint ratio=%.4f ours=%.3fms peer=memcpy:%.3fms\n", peer / ours, ours, peer);
  }
}

void BM_IdleTick500Nodes(benchmark::State& state) {
  PLAYER player(500);
  uint32_t now = GetTickCount();
  for (auto _ : state) {
    // The backend's clock is moved on by hand, 20 for each tick, so the loop need not wait for
    // real time to pass.
    now += 20;
    player.backend.SetClock(now);
    player.frame->OnTick();
  }
  state.counters["nodes"] = double(player.frame->nodes.objects.count);
}

}  // namespace

BENCHMARK(BM_FullRepaintVsMemcpy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleTick500Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();

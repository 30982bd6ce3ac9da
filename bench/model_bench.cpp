// Open a written title of 1,000 pages x 50 objects and load every page, compared with reading
// the same bytes in the same run. Goal: at most 5 times the plain read (ratio >= 0.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <numeric>

#include "model/classfactory.h"
#include "tools/titlewriter/titlewriter.h"

namespace {

class BenchBOX : public ScriptBASE {
  CV_DECLARE_PROPERTIES();
  int32_t _Left = 0, _Top = 0, _Right = 0, _Bottom = 0;
  int32_t PenColor = 0;
  double Angle = 0;
  std::string Label = "box";
};
constexpr PropertyDESC kBenchBoxProps[] = {
    PropInt<&BenchBOX::_Left>("_Left"),   PropInt<&BenchBOX::_Top>("_Top"),
    PropInt<&BenchBOX::_Right>("_Right"), PropInt<&BenchBOX::_Bottom>("_Bottom"),
    PropInt<&BenchBOX::PenColor>("PenColor"), PropDouble<&BenchBOX::Angle>("Angle"),
    PropString<&BenchBOX::Label>("Label"),
};
CV_DEFINE_PROPERTIES(BenchBOX, ScriptBASE, kBenchBoxProps)
constexpr uint16_t kBenchBoxCode = 1200;

std::vector<uint8_t> BigTitle() {
  RegisterClassCode(kBenchBoxCode, [](uint16_t) -> ScriptBASE* { return new BenchBOX; });
  titlewriter::TitleBUILDER b("Bench");
  for (int p = 0; p < 1000; ++p) {
    PageNODE& page = b.AddPage("Page" + std::to_string(p));
    // Object names start again at Object0 on each page, so the 50,000 objects share 50 names while
    // page names stay unique.
    for (int o = 0; o < 50; ++o) b.AddObject(page, "Object" + std::to_string(o), kBenchBoxCode);
  }
  return b.RuntimeBytes();
}

// The clock starts before the document and its two files are built and is read before doc is
// destroyed, so setup counts and teardown does not.
double OpenAndLoadSeconds(const std::vector<uint8_t>& bytes) {
  auto t0 = std::chrono::steady_clock::now();
  CorvaneDoc doc;
  // Stopping here keeps a failed open from passing as a very fast one.
  if (!doc.OpenRuntimeFiles(std::make_unique<MemoryFILE>(bytes), std::make_unique<MemoryFILE>(bytes), "C:\\b.cvr"))
    std::abort();
  size_t objects = 0;
  for (ListNODE* n = doc.pages.head; n; n = n->next) {
    // The cast is unchecked, so every node in this list must be a PageNODE.
    auto* page = static_cast<PageNODE*>(n);
    page->LoadContentOnDemand();
    objects += size_t(page->GetChildCount());
  }
  benchmark::DoNotOptimize(objects);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The peer: the same bytes read through the same file object in 4-byte reads, summed.
double ReadBytesSeconds(const std::vector<uint8_t>& bytes) {
  auto t0 = std::chrono::steady_clock::now();
  MemoryFILE file(bytes);
  // The first read that returns anything but 4 ends the loop, so a shorter tail stays out of the
  // sum. Being unsigned, the sum may wrap without undefined behaviour.
  uint32_t sum = 0, word = 0;
  while (file.Read(&word, 4) == 4) sum += word;
  benchmark::DoNotOptimize(sum);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_OpenLargeTitle(benchmark::State& state) {
  // Built once, before the timed calls, so writing the title is in neither figure.
  static const std::vector<uint8_t> bytes = BigTitle();
  double ours = 1e9, peer = 1e9;
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      ours = std::min(ours, OpenAndLoadSeconds(bytes));
      peer = std::min(peer, ReadBytesSeconds(bytes));
    }
  }
  // Both are times, so the peer goes on top: a 2 ms read against an 8 ms load prints 0.250.
  std::printf("bench model_open_title ratio=%.3f ours=%.2fms peer=read_bytes:%.2fms\n", peer / ours, ours * 1e3,
              peer * 1e3);
}
BENCHMARK(BM_OpenLargeTitle)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

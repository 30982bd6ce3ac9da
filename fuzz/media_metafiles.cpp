// The Windows and enhanced metafile players over any bytes, into a small bitmap and in mask
// mode into a one-bit one (the players' work does not depend on the device beyond its size).
#include <cstddef>
#include <cstdint>

#include "media/emffile.h"
#include "media/wmffile.h"
#include "platform/gdi/memorydc.h"

namespace {

void PlayBoth(CMetaFile& file) {
  for (bool mask : {false, true}) {
    HBITMAP bitmap = CreateBitmap(64, 48, 1, mask ? 1 : 32, nullptr);
    {
      MemoryDC dc(nullptr, bitmap);
      const RECT target{0, 0, 64, 48};
      file.Play(dc, &target, mask);
    }
    DeleteObject(bitmap);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWmfFile wmf;
  if (wmf.OpenBytes({data, size})) {
    RECT bounds{};
    wmf.GetBoundsOn(MetaSCREEN{}, &bounds);
    PlayBoth(wmf);
  }
  CEmfFile emf;
  if (emf.OpenBytes({data, size})) PlayBoth(emf);
  return 0;
}

// The Windows metafile player over any bytes, into a small bitmap and in mask mode into a
// one-bit one (the player's work does not depend on the device beyond its size).
#include <cstddef>
#include <cstdint>

#include "media/wmffile.h"
#include "platform/gdi/memorydc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWmfFile wmf;
  if (wmf.OpenBytes({data, size})) {
    RECT bounds{};
    wmf.GetBoundsOn(MetaSCREEN{}, &bounds);
    for (bool mask : {false, true}) {
      HBITMAP bitmap = CreateBitmap(64, 48, 1, mask ? 1 : 32, nullptr);
      {
        MemoryDC dc(nullptr, bitmap);
        const RECT target{0, 0, 64, 48};
        wmf.Play(dc, &target, mask);
      }
      DeleteObject(bitmap);
    }
  }
  return 0;
}

// The BMP reader on arbitrary bytes: a damaged file is refused with the image kept, never a
// crash or a read outside the input; what loads can be saved and addressed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/gdi/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDIB dib;
  const size_t blankSize = dib.BlockSize();
  const int loaded = dib.LoadFromMemory(data, size);
  if (!loaded) {
    // The blank image stays.
    if (dib.BlockSize() != blankSize || dib.GetWidth() != 16) std::abort();
    return 0;
  }
  const DibInfoHeader* h = dib.Header();
  if (h->width <= 0 || h->height <= 0) std::abort();
  const uint64_t rows = uint64_t(DibRowBytes(h->width, h->bitCount)) * uint64_t(h->height);
  if (size_t(dib.Bits() - dib.ColourTable()) + kDibHeaderBytes + rows > dib.BlockSize()) std::abort();
  // Touch the last pixel row and write the image back out.
  volatile uint8_t sink = dib.Bits()[rows - 1];
  (void)sink;
  char* out = nullptr;
  size_t outSize = 0;
  FILE* f = open_memstream(&out, &outSize);
  if (f) {
    dib.Save(f);
    std::fclose(f);
    std::free(out);
  }
  if (h->bitCount == 8) {
    CDIB copy;
    copy.Create(8, 8);
    dib.CopyRect(&copy, 0, 0, std::min(8, h->width), std::min(8, h->height), 0, 0, 255);
  }
  return 0;
}

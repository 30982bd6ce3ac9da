#pragma once
// Decoded movie pictures turned into the platform's 32-bit pixels (0x00RRGGBB), written straight
// to where they are shown: the planar 4:2:0 and 4:2:2 pictures MPEG-1 and MJPEG decode to by our
// own row converter, every other format by libswscale a band of rows at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/surface.h"

struct AVFrame;
struct SwsContext;

namespace platform {

class PictureCONVERTER {
 public:
  PictureCONVERTER() = default;
  PictureCONVERTER(const PictureCONVERTER&) = delete;
  PictureCONVERTER& operator=(const PictureCONVERTER&) = delete;
  ~PictureCONVERTER();

  // Converts the frame at its own size into `rows` (stride in pixels, negative for bottom-up
  // rows). False when libswscale cannot convert the frame's format.
  bool Convert(const AVFrame& frame, Pixel32* rows, ptrdiff_t stride);

  // True when pictures of this format are written to exactly their width; libswscale writes
  // whole groups of pixels and may run on past a row's end.
  static bool KeepsToWidth(int format);

 private:
  struct BAND {
    SwsContext* sws = nullptr;
    int y = 0, height = 0;
  };
  bool Prepare(const AVFrame& frame);
  void Free();

  std::vector<BAND> bands_;
  int width_ = 0, height_ = 0, format_ = -1;
  int chromaShift_ = 0;  // rows of the picture per chroma row, as a power of two
};

}  // namespace platform

#pragma once
// Pictures the demo title and the player's tests write beside their titles: one file of each
// picture format the player reads, of simple patterns, so every pixel is known (JPEG to within
// its loss).

#include <cstdint>
#include <functional>
#include <string>

// (x, y) from the top-left to 0x00RRGGBB.
using PicturePIXEL = std::function<uint32_t(int x, int y)>;
bool WriteBmpFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);
// An uncompressed true-colour Targa (type 2), rows bottom-up.
bool WriteTgaFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);
// A 24-bit PCX (three planes of 8 bits, run coded).
bool WritePcxFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);
// A one-plane GEM image: pixels whose colour is darker than mid-grey are black, the rest white.
bool WriteGemFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);
// An RGB TIFF, LZW compressed, 16 rows to a strip.
bool WriteTiffFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);
// A baseline JPEG of quality 95.
bool WriteJpegFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);

// An FLC animation of `frames` frames (and the ring frame) at `delayMs`, each frame a full
// byte-run picture of 8-bit indexes through the 0x00RRGGBB colours of `palette`.
using FramePIXEL = std::function<uint8_t(int frame, int x, int y)>;
bool WriteFlcFile(const std::string& path, int width, int height, int frames, int delayMs,
                  const uint32_t (&palette)[16], const FramePIXEL& pixel);
// A GIF89a of `frames` images with the same pixels, `delayHundredths` each.
bool WriteGifFile(const std::string& path, int width, int height, int frames, int delayHundredths,
                  const uint32_t (&palette)[16], const FramePIXEL& pixel);

// A placeable Windows metafile of 1440 units per inch, 120 x 72 pixels on a 96-dpi screen: a
// sky, a sun, two hills and a caption, drawn with created brushes, pens and a font.
bool WriteLandscapeWmf(const std::string& path);

#pragma once
// Pictures the demo title and the player's tests write beside their titles: 24-bit BMP and Targa
// files of simple patterns, so every pixel is known.

#include <cstdint>
#include <functional>
#include <string>

// (x, y) from the top-left to 0x00RRGGBB.
using PicturePIXEL = std::function<uint32_t(int x, int y)>;
bool WriteBmpFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);
// An uncompressed true-colour Targa (type 2), rows bottom-up.
bool WriteTgaFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);

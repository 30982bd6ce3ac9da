#pragma once
// Pictures the demo title and the player's tests write beside their titles: 24-bit BMP files of
// simple patterns, so every pixel is known.

#include <cstdint>
#include <functional>
#include <string>

// (x, y) from the top-left to 0x00RRGGBB.
using PicturePIXEL = std::function<uint32_t(int x, int y)>;
bool WriteBmpFile(const std::string& path, int width, int height, const PicturePIXEL& pixel);

#pragma once
// EPS pictures rendered by Ghostscript in a separate process: -dSAFER, fixed arguments, no
// shell, an empty environment, a time limit and a bound on the output's size.

#include <cstdint>
#include <string>
#include <vector>

struct EpsRASTER {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top-down rows of R, G, B
};

struct EpsLIMITS {
  int32_t timeLimitMs = 20000;
  int32_t maxDotsPerInch = 1200;
  int64_t maxPixels = int64_t(1) << 24;
  uint64_t maxOutputBytes = (uint64_t(1) << 24) * 3 + 4096;  // the largest picture and its header
};

enum class EpsResult { kOk, kNoFile, kNotEps, kNoGhostscript, kTimedOut, kTooLarge, kFailed };

// The picture cut to its bounding box at about the resolution (lowered to keep within the
// pixel limit).
EpsResult RenderEps(const std::string& path, double dotsPerInch, EpsRASTER* out, const EpsLIMITS& limits = {});

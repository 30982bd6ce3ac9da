#pragma once
// Flash objects. No Flash player exists here, so the control behind the wrapper's operations is
// a stand-in: it reads the movie's header (size, frame rate, frame count; plain, zlib or LZMA
// compressed), keeps the play state the player asks about, and draws a placeholder in the
// object's place. Movies do not play.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/gdi/gdi.h"

struct SwfHEADER {
  char compression = 0;  // 'F' plain, 'C' zlib, 'Z' LZMA
  uint8_t version = 0;
  uint32_t fileLength = 0;        // of the movie uncompressed, header included
  int32_t widthTwips = 0, heightTwips = 0;  // the stage, 1/20 pixel
  uint16_t frameRate = 0;         // 8.8 frames per second
  uint16_t frameCount = 0;
};

// Reads the header of a movie's bytes (only the first compressed bytes are expanded); false for
// anything that is not a movie or is cut short before the frame count.
bool ReadSwfHeader(std::span<const uint8_t> bytes, SwfHEADER* out);

class CShockwaveFlash {
 public:
  static std::unique_ptr<CShockwaveFlash> CreateObject() { return std::make_unique<CShockwaveFlash>(); }
  static const char* GetRuntimeClass() { return "CShockwaveFlash"; }

  // The operations the player uses.
  bool IsPlaying() const { return playing_; }
  // Reads the movie's header; false (and no movie) when the file is not a movie.
  bool SetMoviePath(const std::string& path);
  const std::string& GetMovie() const { return path_; }
  void StartPlay() { playing_ = hasMovie_; }
  void StopPlay() { playing_ = false; }
  void SetScaleText(const std::string& scale) { scale_ = scale; }
  void SetQualityText(const std::string& quality) { quality_ = quality; }
  const std::string& GetScaleText() const { return scale_; }
  const std::string& GetQualityText() const { return quality_; }

  bool HasMovie() const { return hasMovie_; }
  const SwfHEADER& Movie() const { return header_; }
  // The placeholder in the object's rectangle: a grey frame with a cross and the stage size.
  void DrawPlaceholder(HDC dc, const RECT& rect) const;

 private:
  std::string path_;
  std::string scale_ = "ShowAll";
  std::string quality_ = "High";
  SwfHEADER header_;
  bool hasMovie_ = false;
  bool playing_ = false;
};

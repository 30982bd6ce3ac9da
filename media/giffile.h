#pragma once
// The GIF reader: GIF87a and GIF89a images decoded one after the other, with our own LZW
// decoder, into one 8-bit bottom-up DIB of the logical screen, with an optional transparency
// mask (1 = transparent where the frame shows the key colour). Delays are in hundredths of a
// second in the file and milliseconds here.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"

// Results of GifFILE::Open, Rewind and DecodeNext.
constexpr int kGifOk = 0;
constexpr int kGifEnded = 1;  // the data ended (early, at open)
constexpr int kGifCannotOpen = -1;
constexpr int kGifNotGif = -2;
constexpr int kGifBadVersion = -3;
constexpr int kGifNoTerminator = -3;
constexpr int kGifReadFailed = -5;
constexpr int kGifSeekFailed = -6;
constexpr int kGifBadCode = -8;

constexpr int kLzwMaxBits = 12;
constexpr int kLzwTableSize = 1 << kLzwMaxBits;
// Code sizes above this would start past the 12-bit codes LZW in GIF allows.
constexpr int kLzwMaxMinimumCodeSize = 11;
constexpr size_t kGifReadBufferBytes = 32 * 1024;
// A delay below this many hundredths plays at kGifShortDelayMs (encoders write 0 for "fast").
constexpr uint16_t kGifShortestDelay = 3;
constexpr uint32_t kGifShortDelayMs = 20;

enum class GifDisposal : uint8_t { None = 0, Keep = 1, Background = 2, Previous = 3 };

// The file, read through one buffer.
class GifREADER {
 public:
  ~GifREADER();
  bool Open(const char* path);
  // The next byte, or -1 at the end of the data (or a failed read: see failed()).
  int Byte() {
    if (pos_ == held_ && !Fill()) return -1;
    return buffer_[pos_++];
  }
  // n bytes, false at the end of the data.
  bool Read(uint8_t* out, size_t n);
  bool SkipSubBlocks();  // false at the end of the data
  long Tell() const { return filePos_ - long(held_) + long(pos_); }
  bool Seek(long position);
  bool failed() const { return failed_; }

 private:
  bool Fill();
  FILE* file_ = nullptr;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kGifReadBufferBytes);
  size_t held_ = 0, pos_ = 0;
  long filePos_ = 0;  // file position after the bytes held
  bool failed_ = false;
};

// Where the decoder puts one image: the screen's frame (and mask) bitmap rows, bottom up.
struct GifTARGET {
  uint8_t* pixels = nullptr;
  uint8_t* mask = nullptr;  // null without a key colour
  uint32_t rowBytes = 0;
  int screenWidth = 0, screenHeight = 0;
};

struct GifImageDESCRIPTOR {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  uint8_t flags = 0;
};

class GifDECODER {
 public:
  GifDECODER(GifREADER* reader, const GifTARGET& target) : reader_(reader), target_(target) {}
  // Decodes one image's LZW data into the target at (left, top), clipped to the screen;
  // `transparency` is the transparent index + 256 when the image has one.
  int Decode(const GifImageDESCRIPTOR& image, int transparency, int keyIndex);

 private:
  int Start();
  void ResetTable();
  int ReadCode();  // the next code, -1 at the image's end, -2 at the end of the data
  int EmitStack(int count);
  void NextLine();
  void SetRow();  // the output row of the current line

  GifREADER* reader_;
  GifTARGET target_;
  GifImageDESCRIPTOR image_;
  int transparentIndex_ = -1;
  int keyIndex_ = -1;
  // LZW state.
  int minimumCodeSize_ = 0, codeSize_ = 0, clearCode_ = 0, endCode_ = 0, nextCode_ = 0, codeLimit_ = 0;
  int previousCode_ = -1;
  uint8_t firstByte_ = 0;
  int blockLeft_ = 0;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  bool dataEnded_ = false;
  std::unique_ptr<uint16_t[]> prefix_;
  std::unique_ptr<uint8_t[]> suffix_;
  std::unique_ptr<uint8_t[]> stack_;
  // Output position inside the image.
  int column_ = 0, line_ = 0, pass_ = 0;
  bool imageFull_ = false;
  uint8_t* row_ = nullptr;      // the frame pixel under column 0 of the current line
  uint8_t* maskRow_ = nullptr;  // the same in the mask; null without one
  bool rowVisible_ = false;
  int visibleWidth_ = 0;        // columns of the line inside the screen
};

class GifFILE {
 public:
  GifFILE() = default;
  GifFILE(const GifFILE&) = delete;
  GifFILE& operator=(const GifFILE&) = delete;
  ~GifFILE();

  int Open(const char* path, bool maskWanted, int32_t keyColour);
  int Rewind(RECT* changed);
  int DecodeNext(uint32_t latenessMs, RECT* changed);
  int32_t FrameTimeOut() const;
  void Draw(HDC dc, const RECT& destination, const RECT& source, bool masked) const;
  void GetSize(int* width, int* height) const;
  HPALETTE GetPalette() const { return palette_; }
  COLORREF MostPopulorColor() const;

  int ScreenWidth() const { return screenWidth_; }
  int ScreenHeight() const { return screenHeight_; }
  uint32_t RowBytes() const { return rowBytes_; }
  BITMAPINFOHEADER* FrameHeader() { return reinterpret_cast<BITMAPINFOHEADER*>(frame_.data()); }
  RGBQUAD* Colours() { return reinterpret_cast<RGBQUAD*>(frame_.data() + sizeof(BITMAPINFOHEADER)); }
  const RGBQUAD* Colours() const { return reinterpret_cast<const RGBQUAD*>(frame_.data() + sizeof(BITMAPINFOHEADER)); }
  uint8_t* Pixels() { return frame_.data() + kBitmapHeadBytes; }
  const uint8_t* Pixels() const { return frame_.data() + kBitmapHeadBytes; }
  BITMAPINFOHEADER* MaskHeader() { return mask_.empty() ? nullptr : reinterpret_cast<BITMAPINFOHEADER*>(mask_.data()); }
  uint8_t* MaskPixels() { return mask_.empty() ? nullptr : mask_.data() + kBitmapHeadBytes; }
  bool Ended() const { return ended_; }
  uint16_t DelayHundredths() const { return delay_; }
  void SetSpeedPercent(int32_t percent) { speedPercent_ = percent; }
  // The current image starts its delay again now (a paused animation builds up no lateness).
  void RestartFrameTime();
  uint8_t KeyIndex() const { return keyIndex_; }

 private:
  static constexpr size_t kBitmapHeadBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
  void SetColorTable(const uint8_t* rgb, int count);
  void FindKeyIndex();
  void MakePalette();
  void FillArea(const RECT& area, uint8_t index, bool maskTransparent);
  RECT ClippedArea(const GifImageDESCRIPTOR& d) const;
  bool ReadGraphicControl();
  int DecodeImage(RECT* changed);
  void DisposePrevious(RECT* changed);

  GifREADER reader_;
  int screenWidth_ = 0, screenHeight_ = 0;
  uint8_t screenFlags_ = 0, background_ = 0;
  int screenBits_ = 1;
  GifImageDESCRIPTOR image_;
  // The graphic control extension in force.
  uint8_t controlFlags_ = 0;
  uint16_t delay_ = 0;
  uint8_t transparentIndex_ = 0;
  // The image shown last, to be disposed of before the next one is drawn.
  bool imageShown_ = false;
  GifDisposal shownDisposal_ = GifDisposal::None;
  RECT shownArea_{};
  std::vector<uint8_t> savedPixels_, savedMask_;  // under the shown image, for Previous
  uint8_t globalTable_[768] = {};
  bool hasGlobalTable_ = false;
  uint8_t keyIndex_ = 255;
  int32_t keyColour_ = -1;
  HPALETTE palette_ = nullptr;
  long firstBlock_ = 0;
  uint32_t rowBytes_ = 0;
  std::vector<uint8_t> frame_;  // header, colour table, pixels
  std::vector<uint8_t> mask_;
  int32_t speedPercent_ = 100;
  uint32_t frameStart_ = 0;
  bool ended_ = false;
};

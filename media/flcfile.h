#pragma once
// The FLIC reader: Autodesk FLI (speed in 1/70 s) and FLC (speed in ms) files decoded frame by
// frame into one 8-bit bottom-up DIB with an optional transparency mask (1 = transparent). The
// frame count includes the closing ring frame, which brings the picture back to frame 0.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/gdi/gdi.h"

constexpr uint16_t kFlicTypeFli = 0xAF11;
constexpr uint16_t kFlicTypeFlc = 0xAF12;
constexpr uint16_t kFlicFrameType = 0xF1FA;
constexpr uint16_t kFlicPrefixType = 0xF100;
constexpr size_t kFlicHeaderBytes = 128;
constexpr size_t kFlicFrameHeaderBytes = 16;
constexpr size_t kFlicChunkHeaderBytes = 6;

enum class FlcChunkType : uint16_t {
  Color256 = 4,
  DeltaFlc = 7,
  Color64 = 11,
  DeltaFli = 12,
  Black = 13,
  ByteRun = 15,
  Literal = 16,
  PostageStamp = 18,
};

// Results of the frame calls.
constexpr int kFlcOk = 0;
constexpr int kFlcDecodeError = -1;
constexpr int kFlcEndOfData = -4;

struct FlcFileHEADER {
  uint32_t size = 0;
  uint16_t type = 0;
  uint32_t frames = 0;  // as read plus the ring frame; 32 bits so that 0xFFFF + 1 stays counted
  uint16_t width = 0, height = 0, depth = 0, flags = 0;
  uint32_t speed = 0;  // FLI: 1/70 s, FLC: ms
};

struct FlcFrameENTRY {
  uint32_t position = 0;  // 0: not reached yet
  bool fullImage = false;
};

struct flcFILE {
  FlcFileHEADER header;
  FILE* file = nullptr;
  // Frame bitmap: header, 256 RGB quads, pixels with rows padded to 4 bytes, line y at row
  // height - 1 - y.
  BITMAPINFOHEADER* bitmapHeader = nullptr;
  RGBQUAD* colours = nullptr;
  uint8_t* pixels = nullptr;
  std::vector<uint8_t> frameBitmap;
  uint16_t paletteVersion = 0x300;
  PALETTEENTRY palette[256] = {};
  // Mask bitmap of the same layout (colour 0 black, 1 white); empty without a key colour.
  std::vector<uint8_t> maskBitmap;
  BITMAPINFOHEADER* maskHeader = nullptr;
  uint8_t* maskPixels = nullptr;
  int32_t keyColour = -1;  // Windows colour value
  uint8_t keyIndex = 0;
  bool paletteLoaded = false;
  bool paletteChanged = false;
  // Read buffer: the file bytes [bufferFilePos - held, bufferFilePos) with the read position.
  std::vector<uint8_t> buffer;
  size_t held = 0;
  uint32_t bufferFilePos = 0;
  size_t readPos = 0;
  uint32_t fileLength = 0;
  bool playing = false;
  uint32_t frameDelayMs = 0;  // the base delay of the header's speed
  int32_t currentFrame = -1;
  uint32_t frameStart = 0xFFFFFFFF;  // GetTickCount ms
  std::vector<FlcFrameENTRY> frameTable;  // frames + 5 entries

  uint32_t RowBytes() const;
};

// Rows of 8-bit pixels padded to 4 bytes.
uint32_t FlcRowBytes(uint32_t width);
// The first of the 256 entries nearest to the colour by the sum of squared RGB differences.
uint8_t NearestPaletteIndex(const PALETTEENTRY* palette, COLORREF colour);

constexpr uint32_t kFlcReadBufferBytes = 300000;

flcFILE* flcOpen(const char* path, uint32_t bufferBytes, bool maskWanted, int32_t keyColour);
void flcClose(flcFILE* flc);
int flcFirstFrame(flcFILE* flc, RECT* changed);
int flcNextFrame(flcFILE* flc, uint32_t latenessMs, RECT* changed);
int32_t flcFrameTimeOut(const flcFILE* flc);
int flcSeekFirstFrame(flcFILE* flc);
int flcSeekNextFrame(flcFILE* flc);
int flcSeekToFrame(flcFILE* flc, int32_t frame);
int flcSeekPrevFrame(flcFILE* flc);
COLORREF flcMostPopulorColor(const flcFILE* flc);

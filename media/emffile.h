#pragma once
// Enhanced metafiles replayed record by record into a rectangle by the program's own player,
// with the picture's bounds mapped onto the rectangle.

#include <cstdint>

#include "media/metafile.h"

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr size_t kEmfHeaderCopyBytes = 100;
constexpr size_t kEmfMinHeaderBytes = 88;

struct EmfHEADER {
  uint32_t type = 0, size = 0;
  RECT bounds{};  // in the metafile's device units, inclusive
  RECT frame{};   // 0.01 mm
  uint32_t signature = 0, version = 0, bytes = 0, records = 0;
  uint16_t handles = 0, reserved = 0;
  uint32_t descriptionLength = 0, descriptionOffset = 0, paletteEntries = 0;
  SIZE devicePixels{}, deviceMillimetres{};
};

class CEmfFile : public CMetaFile {
 public:
  bool GetBounds(RECT* out) const override;
  bool OpenBytes(std::span<const uint8_t> bytes) override;
  void Play(HDC dc, const RECT* rect, bool mask) override;
  const EmfHEADER& Header() const { return header; }

 private:
  EmfHEADER header;
};

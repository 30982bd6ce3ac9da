#pragma once
// Windows metafiles, plain or placeable (with the 22-byte header before the metafile), replayed
// record by record into a rectangle by the program's own player.

#include <cstdint>

#include "media/metafile.h"

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableHeaderBytes = 22;
constexpr size_t kWmfHeaderBytes = 18;

struct PlaceableHEADER {
  uint32_t key = 0;
  uint16_t handle = 0;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t unitsPerInch = 0;
  uint32_t reserved = 0;
  uint16_t checksum = 0;
};

struct WmfHEADER {
  uint16_t type = 0;
  uint16_t headerWords = 0;
  uint16_t version = 0;
  uint32_t sizeWords = 0;
  uint16_t objectCount = 0;
  uint32_t largestRecordWords = 0;
  uint16_t unused = 0;
};

class CWmfFile : public CMetaFile {
 public:
  bool GetBounds(RECT* out) const override { return GetBoundsOn(CurrentMetaScreen(), out); }
  // The bounds in screen pixels for a given screen.
  bool GetBoundsOn(const MetaSCREEN& screen, RECT* out) const;
  bool OpenBytes(std::span<const uint8_t> bytes) override;
  void Play(HDC dc, const RECT* rect, bool mask) override;

  bool IsPlaceable() const { return placeableCopy; }
  const PlaceableHEADER& Placeable() const { return placeable; }
  const WmfHEADER& Header() const { return header; }

 private:
  bool placeableCopy = false;  // the bits are the metafile after a placeable header
  PlaceableHEADER placeable;
  WmfHEADER header;
};

#pragma once
// The metafile players' common base: the file's bytes, the mapping from metafile coordinates
// into a target rectangle, and the object table the records fill. The players draw through the
// platform's device interface with every coordinate mapped here, so that a picture lands in any
// rectangle and, in mask mode, comes out all black for a transparency mask.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

// Metafiles larger than this are not read.
constexpr int64_t kMaxMetafileBytes = int64_t(256) << 20;

// What GetBounds measures against: the screen's logical pixels per inch and its size.
struct MetaSCREEN {
  int32_t pixelsPerInch = 96;
  int32_t width = 1024, height = 768;
};
// The screen as the platform reports it.
MetaSCREEN CurrentMetaScreen();

class CMetaFile {
 public:
  CMetaFile() = default;
  virtual ~CMetaFile() = default;
  CMetaFile(const CMetaFile&) = delete;
  CMetaFile& operator=(const CMetaFile&) = delete;

  virtual bool GetBounds(RECT* out) const {
    (void)out;
    return false;
  }
  // Reads the file whole and checks it; false when it cannot be read or is not of this kind.
  virtual bool Open(const std::string& path);
  // The same over bytes already in memory (a copy is kept).
  virtual bool OpenBytes(std::span<const uint8_t> bytes) {
    (void)bytes;
    return false;
  }
  // Replays the records into the rectangle; nothing without one. Mask mode draws everything black.
  virtual void Play(HDC dc, const RECT* rect, bool mask) {
    (void)dc, (void)rect, (void)mask;
  }
  virtual bool MapFile(const std::string& path);
  virtual void UnmapFile() { bits.clear(); }

  // The conversions, with a 64-bit intermediate and truncating division; a zero denominator
  // maps everything onto the destination point.
  void MapX(int32_t* values, int count) const;
  void MapY(int32_t* values, int count) const;
  void ScaleX(int32_t* values, int count) const;
  void ScaleY(int32_t* values, int count) const;
  void MapPoints(POINT* points, int count) const;
  void MapRects(RECT* rects, int count) const;
  int32_t MapX(int32_t x) const { return Map(x, sourceX, numeratorX, denominatorX, destinationX); }
  int32_t MapY(int32_t y) const { return Map(y, sourceY, numeratorY, denominatorY, destinationY); }
  int32_t ScaleX(int32_t x) const { return Map(x, 0, numeratorX, denominatorX, 0); }
  int32_t ScaleY(int32_t y) const { return Map(y, 0, numeratorY, denominatorY, 0); }

  // The mapping as one record, so that saved states can keep it.
  struct MAPPING {
    int32_t destinationX = 0, destinationY = 0;
    int32_t sourceX = 0, sourceY = 0;
    int32_t numeratorX = 1, numeratorY = 1;
    int32_t denominatorX = 1, denominatorY = 1;
  };
  MAPPING GetMapping() const;
  void SetMapping(const MAPPING& m);

  const std::vector<uint8_t>& Bits() const { return bits; }

 protected:
  static int32_t Map(int32_t v, int32_t source, int32_t numerator, int32_t denominator, int32_t destination);

  std::vector<uint8_t> bits;
  int32_t destinationX = 0, destinationY = 0;
  int32_t sourceX = 0, sourceY = 0;
  int32_t numeratorX = 1, numeratorY = 1;
  int32_t denominatorX = 1, denominatorY = 1;
};

// The objects a metafile's records create, by slot. A slot may be taken by a record whose
// object could not be made: it holds nothing but keeps the slot numbers of later objects.
struct MetaObjectTABLE {
  struct SLOT {
    HGDIOBJ object = nullptr;
    bool taken = false;
  };
  explicit MetaObjectTABLE(size_t count) : slots(count) {}
  ~MetaObjectTABLE() { DeleteAll(); }
  MetaObjectTABLE(const MetaObjectTABLE&) = delete;
  MetaObjectTABLE& operator=(const MetaObjectTABLE&) = delete;
  // The object of a slot, null for an empty slot or one beyond the table.
  HGDIOBJ At(size_t slot) const { return slot < slots.size() ? slots[slot].object : nullptr; }
  // Deletes the object of a slot and empties it.
  void Delete(size_t slot);
  // Stores an object at a slot (deleting what was there); false, and the object deleted, beyond
  // the table.
  bool Store(size_t slot, HGDIOBJ object);
  void DeleteAll();
  std::vector<SLOT> slots;
};

// Stores the object in the first empty slot; false when none is empty (the caller deletes it).
bool AddMetaObject(MetaObjectTABLE& table, HGDIOBJ object);

// The current pen, brush, palette, font and bitmap of a context, and their reselection.
struct DcOBJECTS {
  HGDIOBJ objects[5] = {};
};
void SaveDcObjects(HDC dc, DcOBJECTS* saved);
void RestoreDcObjects(HDC dc, const DcOBJECTS& saved);

// The size of a metafile picture, (0, 0, width, height): an enhanced metafile for format index
// 51, a Windows metafile otherwise.
bool GetMetafileBounds(const std::string& path, int32_t formatIndex, RECT* out);

// A metafile picture played at its own size onto white: top-down 0x00RRGGBB rows. False when
// the file cannot be opened or its size is empty or larger than a picture may be.
struct DecodedPIXELS;
bool RenderMetafileFile(const std::string& path, int32_t formatIndex, DecodedPIXELS* out);

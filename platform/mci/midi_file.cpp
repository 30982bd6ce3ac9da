#include "platform/mci/midi_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/files.h"
#include "platform/mci/mci.h"

namespace platform {

namespace {

constexpr size_t kMaxMidiBytes = 64u << 20;
constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 beats a minute
// Tempo changes kept at most; a file with more is damaged or hostile.
constexpr size_t kMaxTempoChanges = 1u << 16;

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One track's bytes with a cursor that never passes their end.
struct TrackREADER {
  const uint8_t* p;
  const uint8_t* end;
  bool Byte(uint8_t* b) {
    if (p >= end) return false;
    *b = *p++;
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool Number(uint32_t* value) {
    *value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b;
      if (!Byte(&b)) return false;
      *value = *value << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return false;
  }
  bool Skip(uint32_t n) {
    if (uint64_t(end - p) < n) return false;
    p += n;
    return true;
  }
};

using TempoMAP = std::map<uint64_t, uint32_t>;  // tick -> microseconds per quarter note

// Reads one track's events: its last tick, and its tempo changes into the map.
bool ReadTrack(TrackREADER r, uint64_t* lastTick, TempoMAP* tempos) {
  uint64_t tick = 0;
  uint8_t status = 0;
  while (r.p < r.end) {
    uint32_t delta;
    if (!r.Number(&delta)) return false;
    tick += delta;
    uint8_t b;
    if (!r.Byte(&b)) return false;
    if (b == 0xFF) {
      uint8_t type;
      uint32_t length;
      if (!r.Byte(&type) || !r.Number(&length)) return false;
      if (type == 0x51 && length == 3 && r.end - r.p >= 3) {
        if (tempos->size() >= kMaxTempoChanges) return false;
        const uint32_t tempo = uint32_t(r.p[0]) << 16 | uint32_t(r.p[1]) << 8 | r.p[2];
        (*tempos)[tick] = tempo ? tempo : kDefaultTempo;
      }
      if (!r.Skip(length)) return false;
      *lastTick = std::max(*lastTick, tick);
      if (type == 0x2F) return true;  // end of track
      continue;
    }
    if (b == 0xF0 || b == 0xF7) {
      uint32_t length;
      if (!r.Number(&length) || !r.Skip(length)) return false;
      status = 0;  // a system message cancels running status
      *lastTick = std::max(*lastTick, tick);
      continue;
    }
    uint32_t dataBytes;
    if (b & 0x80) {
      status = b;
      dataBytes = (b & 0xF0) == 0xC0 || (b & 0xF0) == 0xD0 ? 1 : 2;
    } else {
      if (!status) return false;  // running status with no status before it
      dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2) - 1;
    }
    if (status >= 0xF0) return false;
    if (!r.Skip(dataBytes)) return false;
    *lastTick = std::max(*lastTick, tick);
  }
  return true;  // a track without its end-of-track event ends with its bytes
}

// The time of a tick by the tempo map, in microseconds (ticks per quarter note division).
uint64_t MicrosecondsAt(uint64_t tick, uint32_t ticksPerQuarter, const TempoMAP& tempos) {
  long double us = 0;
  uint64_t at = 0;
  uint32_t tempo = kDefaultTempo;
  for (const auto& [changeTick, changeTempo] : tempos) {
    if (changeTick >= tick) break;
    us += (long double)(changeTick - at) * tempo / ticksPerQuarter;
    at = changeTick;
    tempo = changeTempo;
  }
  us += (long double)(tick - at) * tempo / ticksPerQuarter;
  return uint64_t(us);
}

}  // namespace

bool UnwrapRiffMidi(const uint8_t* data, size_t size, size_t* offset, size_t* length) {
  *offset = 0;
  *length = size;
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0) return true;
  if (std::memcmp(data + 8, "RMID", 4) != 0) return false;
  // The form's own size may be wrong; its chunks are bounded by the file.
  size_t at = 12;
  while (size - at >= 8) {
    const uint32_t chunk = Le32(data + at + 4);
    const size_t body = at + 8;
    const size_t bodyBytes = std::min<size_t>(chunk, size - body);
    if (std::memcmp(data + at, "data", 4) == 0) {
      *offset = body;
      *length = bodyBytes;
      return true;
    }
    if (bodyBytes < chunk) break;
    at = body + bodyBytes + (chunk & 1);  // chunks are padded to an even size
    if (at > size) break;
  }
  return false;
}

uint32_t ReadMidiFile(const std::string& nativePath, std::vector<uint8_t>* smf) {
  FILE* f = OpenForRead(nativePath);
  if (!f) return MCIERR_FILE_NOT_FOUND;
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    if (bytes.size() + n > kMaxMidiBytes) {
      std::fclose(f);
      return MCIERR_INVALID_FILE;
    }
    bytes.insert(bytes.end(), block, block + n);
  }
  std::fclose(f);
  size_t offset, length;
  if (!UnwrapRiffMidi(bytes.data(), bytes.size(), &offset, &length)) return MCIERR_INVALID_FILE;
  smf->assign(bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset + length));
  return 0;
}

bool ReadMidiTiming(const uint8_t* smf, size_t size, MidiTIMING* timing) {
  *timing = MidiTIMING{};
  if (size < 14 || std::memcmp(smf, "MThd", 4) != 0 || Be32(smf + 4) < 6) return false;
  const uint16_t tracks = Be16(smf + 10);
  const uint16_t division = Be16(smf + 12);
  if (division == 0) return false;
  const uint64_t headerEnd = 8 + uint64_t(Be32(smf + 4));
  if (headerEnd > size) return false;
  size_t at = size_t(headerEnd);
  TempoMAP tempos;
  uint64_t lastTick = 0;
  uint32_t read = 0;
  while (read < tracks && size - at >= 8) {
    const uint32_t chunk = Be32(smf + at + 4);
    const size_t body = at + 8;
    const size_t bodyBytes = std::min<size_t>(chunk, size - body);
    if (std::memcmp(smf + at, "MTrk", 4) == 0) {
      if (!ReadTrack(TrackREADER{smf + body, smf + body + bodyBytes}, &lastTick, &tempos)) return false;
      ++read;
    }
    at = body + bodyBytes;
  }
  if (read == 0) return false;
  timing->tracks = read;
  timing->lastTick = lastTick;
  if (division & 0x8000) {
    // SMPTE division: frames a second (the negated high byte) and ticks a frame.
    const int fps = -int(int8_t(division >> 8));
    const int ticksPerFrame = division & 0xFF;
    if (fps <= 0 || ticksPerFrame == 0) return false;
    timing->lengthMs = uint64_t((long double)lastTick * 1000 / (long double)(fps * ticksPerFrame));
  } else {
    timing->lengthMs = MicrosecondsAt(lastTick, division, tempos) / 1000;
  }
  return true;
}

}  // namespace platform

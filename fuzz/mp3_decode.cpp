// Fuzzes the decoder: header search, every layer, seeking.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp3lib/frame_decoder.h"
#include "mp3lib/input_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auradec::InputSTREAM stream;
  stream.OpenMemory(data, size);
  auradec::FrameHEADER header;
  auradec::CrcCHECK* crc = nullptr;
  if (!header.ReadHeader(stream, &crc)) return 0;
  auradec::FrameDECODER decoder(size & 1 ? 0 : 1);
  std::vector<int16_t> pcm(auradec::FrameDECODER::kMaxFrameSamples);
  int frames = 0;
  // The first header was read above, so decoding comes first and each later pass needs a new
  // header.
  do {
    decoder.Decode(stream, header, crc, pcm.data());
    // The count equals 3 only once, so the seek is tried once and cannot keep the loop from ending
    // at 2000; the decoder is reset only if the seek succeeded.
    if (++frames == 3 && header.SeekToFrame(stream, 1, &crc)) decoder.Reset();
  } while (frames < 2000 && header.ReadHeader(stream, &crc));
  (void)header.MaxFrameCount(stream);
  (void)header.BitrateName();
  return 0;
}

#pragma once
// Layer I and Layer II subband decoding (ISO/IEC 11172-3, and the Layer II allocation table of
// ISO/IEC 13818-3 for the lower sampling frequencies).

#include <cstdint>

#include "mp3lib/input_stream.h"
#include "mp3lib/polyphase.h"

namespace auradec {

// Decodes the Layer I or II frame in the stream's frame buffer into interleaved 16-bit PCM.
// Returns the samples per channel, 0 when a protected frame fails its CRC (the frame is dropped).
int DecodeLayer12Frame(InputSTREAM& stream, const FrameHEADER& header, CrcCHECK* crc,
                       PolyphaseFILTER* filters, int channel_selection, int16_t* pcm);

// The 64 scale factors 2^(1 - i/3); index 63 is 0.
float Layer12ScaleFactor(int index);

}  // namespace auradec

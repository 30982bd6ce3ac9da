#pragma once
// Standard MIDI files as the sequencer reads them: the file whole (an RMI file's RIFF "RMID"
// form unwrapped to the MIDI file in its "data" chunk), and the length its tempo map gives.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Reads the file; an RMI form gives the MIDI file inside it. 0, MCIERR_FILE_NOT_FOUND, or
// MCIERR_INVALID_FILE for a RIFF form without a MIDI file or a file over 64 MiB.
uint32_t ReadMidiFile(const std::string& nativePath, std::vector<uint8_t>* smf);
// The MIDI file inside bytes that are a RIFF "RMID" form, or the bytes as they are; false for a
// RIFF form without a "data" chunk.
bool UnwrapRiffMidi(const uint8_t* data, size_t size, size_t* offset, size_t* length);

struct MidiTIMING {
  uint32_t tracks = 0;
  uint64_t lastTick = 0;  // of the latest event of any track (its end of track included)
  uint64_t lengthMs = 0;  // that tick's time by the tempo map
};

// Reads the header and every track's events; false for a file that is not a MIDI file or whose
// events cannot be read. Track chunks are bounded by the file.
bool ReadMidiTiming(const uint8_t* smf, size_t size, MidiTIMING* timing);

}  // namespace platform

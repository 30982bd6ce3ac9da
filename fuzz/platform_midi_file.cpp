// Feeds arbitrary bytes to the sequencer's readers: the RIFF "RMID" unwrapping and the tempo
// map of a standard MIDI file.
#include <cstdint>

#include "platform/mci/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t offset = 0, length = 0;
  if (!platform::UnwrapRiffMidi(data, size, &offset, &length)) return 0;
  platform::MidiTIMING timing;
  platform::ReadMidiTiming(data + offset, length, &timing);
  return 0;
}

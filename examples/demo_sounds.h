#pragma once
// The demo title's sound and movie files, written without outside tools: a chime (RIFF WAVE), a
// short tune (standard MIDI file) and a clip (AVI of uncompressed 24-bit frames).

#include <string>

bool WriteChimeWav(const std::string& path);
bool WriteTuneMidi(const std::string& path);
bool WriteClipAvi(const std::string& path);

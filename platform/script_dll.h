#pragma once
// The libraries that scripts declare functions of. A declared "x.dll" is only ever the shared
// library "dll/x.so" of the program's own folder; a few names stand for libraries of this
// machine ("msvcrt.dll" and "crtdll.dll" for the string and number functions of the C and
// maths libraries that write nowhere) or for the platform's own small library of the Windows
// functions titles commonly declare ("kernel32.dll", "user32.dll", "winmm.dll"). A folder in the declared name is ignored, so neither a path that a
// title supplies nor the current folder is ever searched.

#include <string>

namespace platform {

// The procedure `name` of the library, else `name` with "A" appended; null when the library or
// the procedure is missing. Libraries stay loaded while the program runs.
void* FindScriptProcedure(const std::string& library, const std::string& name);

// The shared library a declared name maps to in the program's folder ("" for a mapped name).
std::string ScriptLibraryPath(const std::string& library);

// Plays a sound file for the own library's sndPlaySound and PlaySound (set by the player); the
// flags are those of sndPlaySound. Without it no sound plays and the calls answer 0.
using ScriptSoundPLAYER = int (*)(const char* path, unsigned flags);
void SetScriptSoundPlayer(ScriptSoundPLAYER player);

}  // namespace platform

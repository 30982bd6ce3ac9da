#pragma once
// The exported functions of the MP3 audio library (libauradec). Sounds are named by media
// device ids 0xC000 + slot (10 slots); times are in tenths of a second.

#include "platform/win/wintypes.h"

#if defined(AURADEC_BUILDING)
#define AURADEC_API __attribute__((visibility("default")))
#else
#define AURADEC_API
#endif

struct Mp3PLAYER;

extern "C" {

// Functions the player program imports.
AURADEC_API BOOL MP3Open(const char* name, WORD* id);
AURADEC_API BOOL MP3PlaySound(HWND window, const char* name, LONG from, LONG to, BOOL flag, WORD* id);
AURADEC_API BOOL MP3PlaySoundID(HWND window, WORD id, LONG from, LONG to, BOOL flag);
AURADEC_API BOOL MP3SeekSound(WORD id, LONG position, LONG ignored);
AURADEC_API BOOL MP3PauseSound(WORD id);
AURADEC_API BOOL MP3ResumeSound(WORD id);
AURADEC_API void MP3CloseSound(WORD id);
AURADEC_API BOOL MP3GetSoundLength(WORD id, LONG* length);
AURADEC_API BOOL MP3GetSoundLength2(const char* name, LONG* length);
AURADEC_API BOOL MP3GetSoundCurPos(WORD id, LONG* position);

// Queries and controls on a player object.
AURADEC_API const char* GetMp3Version(Mp3PLAYER* player);
AURADEC_API const char* GetMode(Mp3PLAYER* player);
AURADEC_API const char* GetLayer(Mp3PLAYER* player);
AURADEC_API const char* GetSampleFrequency(Mp3PLAYER* player);
AURADEC_API const char* GetBitrateString(Mp3PLAYER* player);
AURADEC_API float GetOneFrameTime(Mp3PLAYER* player);
AURADEC_API float GetTotalTime(Mp3PLAYER* player);
AURADEC_API LONG MPEG_GetFileSize(Mp3PLAYER* player);
AURADEC_API unsigned GetMaxFrameNum(Mp3PLAYER* player);
AURADEC_API unsigned GetMinFrameNum(Mp3PLAYER* player);
AURADEC_API void SetCurrentPos(Mp3PLAYER* player, int frame);
AURADEC_API void SetEndPos(Mp3PLAYER* player, int frame);
AURADEC_API int GetCurrentFrame(Mp3PLAYER* player);
AURADEC_API BOOL MPEG_play(Mp3PLAYER* player);
AURADEC_API BOOL file_load(Mp3PLAYER* player, const char* name);
AURADEC_API BOOL clear_sound(Mp3PLAYER* player);
AURADEC_API void audio_pause(Mp3PLAYER* player);
// The player object behind an id (null for none), for the functions above.
AURADEC_API Mp3PLAYER* MP3GetPlayer(WORD id);

}  // extern "C"

// Messages posted to the window given to MP3PlaySound / MP3PlaySoundID.
inline constexpr UINT kMp3FrameNotice = 0x5F18;  // wParam: current frame number
inline constexpr UINT kMp3SeekNotice = 0x5F1B;

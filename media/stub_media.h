#pragma once
// The media device layer's stand-in: sounds and movies are "opened" by checking their files and
// "played" on the clock without any output; each play posts its end notice (MM_MCINOTIFY,
// success) to the window that asked once its length has passed. FLC/FLI and GIF animations play
// for real through the own players (media/flcdevice.h, media/gifdevice.h), as the layer will
// route them. Media ids follow
// the real layer's ranges. The outside movie library is reported as not installed.

#include <cstdint>
#include <string>

#include "platform/win/wintypes.h"

// The media error thrown by the device layer: an error code in the media control numbering.
struct MciEXPECTION {
  uint32_t code;
};

constexpr uint32_t kMciErrorFileNotFound = 275;
constexpr uint32_t kMciErrorUnknownDevice = 263;
constexpr uint32_t kMciErrorBadDevice = 257;

// Flags of the play calls.
constexpr uint32_t kMciNotify = 1;
constexpr uint32_t kMciFrom = 4;
constexpr uint32_t kMciTo = 8;
constexpr WPARAM kMciNotifySuccessful = 1;

// Length of a play whose real length the stand-in cannot tell.
constexpr uint32_t kStubMediaLengthMs = 1000;

// Animation kinds: 0 FLC/FLI, 1 GIF, 2 AVI, 3 MOV, 4 MPEG; -1 none. Extension with its dot,
// compared whole and ignoring case.
int32_t AnimKindOfExtension(const std::string& extension);

bool IsAMovieInstalled();

// Sounds (times in tenths of a second).
int32_t MediaOpenSound(const std::string& path);
int32_t MediaPlaySoundFile(HWND notify, const std::string& path, int32_t from, int32_t to, uint32_t flags);
void MediaPlaySound(HWND notify, int32_t device, int32_t from, int32_t to, uint32_t flags);
void MediaPauseSound(int32_t device);
void MediaResumeSound(int32_t device);
void MediaCloseSound(int32_t device);

// Animations and movies.
// FLC/FLI and GIF animations with a parent window play in a child window of their own at the
// placement (stretched to it), shown at once; without a parent the caller draws them with
// MediaUpdateAnim when 0x4C8 tells it a frame changed.
int32_t MediaOpenAnim(const std::string& path, int32_t kind, HWND parent, const RECT* placement = nullptr);
void MediaGetAnimSize(int32_t device, int32_t kind, int32_t* width, int32_t* height);
void MediaPlayAnim(int32_t device, int32_t kind, int32_t from, int32_t to, int32_t speed, uint32_t flags, HWND notify);
void MediaPauseAnim(int32_t device, int32_t kind);
void MediaResumeAnim(int32_t device, int32_t kind);
int MediaCloseAnim(int32_t device, int32_t kind);
// Draws the current frame clipped to `rect` (own players: into the destination rectangle).
void MediaUpdateAnim(int32_t device, int32_t kind, void* dc, const RECT& rect);

// Steps the own players (OnFlcIdle, OnGifIdle) and posts the end notices that are due.
void MediaIdle();
// How many media are open now (for leak checks in tests).
int MediaOpenCount();
void MediaShowError(const MciEXPECTION& error, HWND owner);

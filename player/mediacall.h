#pragma once
// The one place the player turns a media error into a failure. The media layer throws
// MciEXPECTION for a file it cannot find or play and for a device that is gone; the player never
// lets that pass: the call gives false and the caller drops or closes what it was starting.

#include "media/medialayer.h"

template <class CALL>
bool MediaCallOk(CALL&& call) {
  try {
    call();
    return true;
  } catch (const MciEXPECTION&) {
    return false;
  }
}

#pragma once

#include <string>

#include "platform/gdi/gdi_text.h"

namespace platform {

// A face that the program provides itself (the text engine's system font table), found by its
// Windows face name; answered before the alias table and fontconfig so that what GDI draws is
// the face the program measures.
struct RegisteredFACE {
  std::string family, file;
  int index = 0;
  bool bold = false, italic = false;  // the face itself is bold, italic
};
using FaceRESOLVER = bool (*)(const char* faceName, BYTE charSet, int weight, bool italic, RegisteredFACE* out);
// Null: none. Fonts made before keep the face they found.
void SetFaceResolver(FaceRESOLVER resolver);

}  // namespace platform

#pragma once
// The vector font files of the program: "westfont.vct" (Latin faces and a symbol face in word
// contours) and "spc.vct" (the enclosed numbers of the private use area), from TrueType outlines.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <ostream>
#include <string>
#include <vector>

// The byte-contour test file "fonttest/bytecontours.vct" (from the first Latin face): the
// characters of kByteTestText from kByteTestFirstCode on, then a circle of kByteTestCirclePoints.
inline const std::string kByteTestText = "AaBgOo8&@";
constexpr uint32_t kByteTestFirstCode = 0xE000;
constexpr int kByteTestCirclePoints = 300;

struct VECTOR_SOURCE {
  std::string name;  // face name written into the directory
  std::string path;
};

// faces: the Latin faces (TrueType faces in quadratic word contours, CFF faces in cubic ones);
// symbols: the outline source of the symbol face and the enclosed numbers; cjk: the source of
// "cjkss.vct". Returns false when a file cannot be written.
bool WriteVectorFonts(FT_Library ft, const std::string& outDir, const std::vector<VECTOR_SOURCE>& faces,
                      const VECTOR_SOURCE& symbols, const VECTOR_SOURCE& cjk, std::ostream& manifest);
